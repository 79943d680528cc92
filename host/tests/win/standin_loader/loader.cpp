// A stand-in for the WebView2 loader (WebView2Loader.dll), for the end-to-end run of the program
// itself under wine, where no WebView2 Runtime runs. It exports the loader's entry points and
// serves an environment, a composition controller and a web view that play a page just far
// enough for the test to see the program's side of every exchange:
//   MIRELO_LOADER_LOG    file (Windows path) that gets one line per call the program makes and
//                        per event raised (see log.hpp);
//   MIRELO_LOADER_INBOX  file whose new lines are commands, read every 50 ms on the program's
//                        thread: what the page or the runtime would do next (see run_command).
// As the runtime does, it answers every asynchronous call and raises every event later, from the
// program's message loop, on its thread. It is built only in the test tree and never ships.

#include <windows.h>
#include <objbase.h>

#include "WebView2.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "fake_webview2.hpp"
#include "inbox.hpp"
#include "log.hpp"

namespace standin {
namespace {

using namespace webview2_fakes;

// Reads a variable of this process's environment; a variable that is not set reads as an empty
// string, which every caller here takes to mean "not given".
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// One line for the log: line breaks written as \n and \r.
std::string one_line(const std::string& text) {
  // Each real line break becomes two characters, so one log line stays one line. For example, a
  // script "a\nb" is written as a, backslash, n, b, and a reader of the log can split on line
  // breaks alone.
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string guid_text(REFIID iid) {
  // StringFromGUID2 writes the braced text form of the identifier, which needs 39 wide characters
  // with its terminator, so 64 leaves room.
  wchar_t text[64];
  StringFromGUID2(iid, text, 64);
  return narrow(text);
}

// FNV-1a, 64 bits: the test compares what was served with the page files byte for byte.
std::string fnv(const std::string& bytes) {
  // The FNV-1a offset basis and 64-bit prime: each byte is XORed in first and then multiplied, so
  // equal bodies always log equal text and the test can hash the page file the same way.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  // Sixteen hex digits and the terminator need 17 bytes; %016llx pads with zeros so every hash
  // logs at the same width.
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// ---- later, from the message loop --------------------------------------------------------------

std::deque<std::function<void()>> jobs;
// The id of the one-shot timer that drains `jobs`, or 0 when none is set. `later` sets it only
// from 0, so at most one such timer is pending.
UINT_PTR jobs_timer = 0;

void CALLBACK run_jobs(HWND, UINT, UINT_PTR, DWORD) {
  // One at a time: a job may run a message loop of the program's, which comes back here.
  while (!jobs.empty()) {
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    job();
  }
  // The timer is killed only once the queue is empty. A job queued while jobs run is drained by
  // the loop above, not by a new timer. If a job re-entered run_jobs, the inner call has already
  // killed the timer and zeroed the id, so this test skips it.
  if (jobs_timer) {
    KillTimer(nullptr, jobs_timer);
    jobs_timer = 0;
  }
}

// Queues `job` to run from the thread's message loop: a timer with no window is dispatched as
// WM_TIMER by the loop of the thread that set it, so callbacks reach the program on its own
// thread, after the call that queued them has returned.
void later(std::function<void()> job) {
  jobs.push_back(std::move(job));
  // USER_TIMER_MINIMUM is the shortest period Windows allows, so queued jobs run at the first
  // timer dispatch after the program goes back to its loop.
  if (!jobs_timer) jobs_timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, run_jobs);
}

// QueryInterface over a list of interfaces that `self` implements (its own chain); an interface
// asked for and not served is written down, so a program that needs more than the stand-in has
// says so in the log.
template <class Base>
HRESULT answer(Base* self, const char* name, REFIID iid, void** out,
               std::initializer_list<const IID*> iids) {
  // `iids` must list only interfaces that Base derives from along one chain. The same pointer is
  // handed out for every identifier, which is correct only when each of them starts at the
  // object's address.
  if (!out) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* own : iids) known = known || IsEqualIID(iid, *own);
  if (!known) {
    *out = nullptr;
    log_line(std::string("no interface ") + guid_text(iid) + " on the " + name);
    return E_NOINTERFACE;
  }
  // A successful QueryInterface hands out a new reference, as COM requires; the caller releases
  // it.
  self->AddRef();
  *out = self;
  return S_OK;
}

// An event the stand-in never raises: taken and let go.
#define STANDIN_IGNORED_EVENT(Name, Handler)                                               \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler*, EventRegistrationToken* token) override { \
    token->value = 1;                                                                      \
    return S_OK;                                                                           \
  }                                                                                        \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override { return S_OK; }

#define STANDIN_NOT_SERVED(signature) \
  HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

// ---- settings ----------------------------------------------------------------------------------

// Each flag starts at the runtime's documented default and is written down when the program sets
// it; the command "settings" lists them all.
class Settings final : public Unknown<ICoreWebView2Settings6> {
 public:
  // The settings report only IID_ICoreWebView2Settings6 as their own; the QueryInterface below
  // widens that to the whole chain from Settings to Settings6.
  Settings() : Unknown(IID_ICoreWebView2Settings6) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return answer<ICoreWebView2Settings6>(
        this, "settings", iid, out,
        {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
         &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6});
  }

// Each flag gets a getter reading `flags` by its own name and a setter that stores it. Any nonzero
// BOOL is stored as TRUE, so the "settings" command prints only 1 or 0.
#define STANDIN_FLAG(Name)                                             \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {         \
    *value = flags[#Name];                                             \
    return S_OK;                                                       \
  }                                                                    \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {          \
    flags[#Name] = value ? TRUE : FALSE;                               \
    log_line(std::string("setting " #Name " ") + (value ? "1" : "0")); \
    return S_OK;                                                       \
  }
  STANDIN_FLAG(IsScriptEnabled)
  STANDIN_FLAG(IsWebMessageEnabled)
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled)
  STANDIN_FLAG(IsStatusBarEnabled)
  STANDIN_FLAG(AreDevToolsEnabled)
  STANDIN_FLAG(AreDefaultContextMenusEnabled)
  STANDIN_FLAG(AreHostObjectsAllowed)
  STANDIN_FLAG(IsZoomControlEnabled)
  STANDIN_FLAG(IsBuiltInErrorPageEnabled)
  STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled)
  STANDIN_FLAG(IsPasswordAutosaveEnabled)
  STANDIN_FLAG(IsGeneralAutofillEnabled)
  STANDIN_FLAG(IsPinchZoomEnabled)
  STANDIN_FLAG(IsSwipeNavigationEnabled)
#undef STANDIN_FLAG
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    // The user agent is kept as narrow text and passed to hand_out each time it is asked for.
    return hand_out(user_agent, value);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    // A null value is stored as an empty user agent rather than dereferenced.
    user_agent = narrow(value ? value : L"");
    log_line("setting UserAgent " + user_agent);
    return S_OK;
  }

  // The keys must match the names STANDIN_FLAG stringizes. A getter uses operator[], so a misspelt
  // key would silently add a FALSE entry rather than fail. Every key is printed by "settings" in
  // map order, which is alphabetical.
  std::map<std::string, BOOL> flags{
      {"IsScriptEnabled", TRUE},
      {"IsWebMessageEnabled", TRUE},
      {"AreDefaultScriptDialogsEnabled", TRUE},
      {"IsStatusBarEnabled", TRUE},
      {"AreDevToolsEnabled", TRUE},
      {"AreDefaultContextMenusEnabled", TRUE},
      {"AreHostObjectsAllowed", TRUE},
      {"IsZoomControlEnabled", TRUE},
      {"IsBuiltInErrorPageEnabled", TRUE},
      {"AreBrowserAcceleratorKeysEnabled", TRUE},
      {"IsPasswordAutosaveEnabled", FALSE},
      {"IsGeneralAutofillEnabled", TRUE},
      {"IsPinchZoomEnabled", TRUE},
      {"IsSwipeNavigationEnabled", TRUE},
  };
  // The user agent before the program sets one.
  std::string user_agent = "Mozilla/5.0 stand-in";
};

// ---- the web view ------------------------------------------------------------------------------

class ContentLoadingArgs final : public Unknown<ICoreWebView2ContentLoadingEventArgs> {
 public:
  // The arguments of ContentLoading carry the navigation's number. Documents always report that
  // they are not error pages.
  explicit ContentLoadingArgs(UINT64 id)
      : Unknown(IID_ICoreWebView2ContentLoadingEventArgs), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

// What a call on a web view that was closed, or whose browser process is gone, answers.
constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Wildcard match of a whole string: '*' matches any run of characters, including none, and every
// other character matches only itself. On a mismatch it backtracks to just after the last '*',
// letting that star eat one more character. For example, "*.js" against "a.jsx.js" first matches
// ".js" at index 1, fails at 'x', retries from each later index, and succeeds on the final ".js".
bool glob(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// `number` is the controller number it was made with, for the log; `window` is the window given to
// CreateCoreWebView2CompositionController.
class View final : public Unknown<StubView> {
 public:
  View(HWND window, int number) : Unknown(IID_ICoreWebView2), window(window), number(number) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return answer<ICoreWebView2>(this, "web view", iid, out, {&IID_ICoreWebView2});
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    // The settings object is shared with the caller with one more reference, so settings the
    // program set stay in force across calls to get_Settings.
    if (closed) return kClosed;
    *out = settings.get();
    settings->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return hand_out(source, out); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Navigation only logs now. The document comes in later from the message loop, as with the
    // runtime, so the program sees NavigationStarting after Navigate has returned. The job keeps
    // the view through Com, not through the raw pointer.
    if (closed) return refuse("Navigate");
    const std::string url = narrow(uri);
    log_line("navigate " + url);
    Com<View> self = Com<View>::share(this);
    later([self, url] { self->load(url); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (closed) return refuse("Reload");
    log_line("reload " + click_through(window));
    Com<View> self = Com<View>::share(this);
    // A reload loads `source` as it stands when the job runs, not when Reload was called.
    later([self] { self->load(self->source); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return closed ? kClosed : S_OK; }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    if (closed) return refuse("ExecuteScript");
    log_line("script " + one_line(narrow(script)));
    // A script's completion always reports success with the JSON text null, whatever the script
    // was.
    if (done) {
      Com<ICoreWebView2ExecuteScriptCompletedHandler> keep_done =
          Com<ICoreWebView2ExecuteScriptCompletedHandler>::share(done);
      later([keep_done] { keep_done->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    if (closed) return refuse("AddScriptToExecuteOnDocumentCreated");
    const std::string text = narrow(script);
    // Only the first line of a document script is logged, which keeps the log to one line per
    // call.
    log_line("document script " + text.substr(0, text.find('\n')));
    if (done) {
      auto keep_done =
          Com<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done);
      // Script ids are the counting numbers as text, so the first script added gets "1".
      const std::wstring id = std::to_wstring(++scripts);
      later([keep_done, id] { keep_done->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (closed) return refuse("PostWebMessageAsJson");
    log_line("post json " + one_line(narrow(json)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    if (closed) return refuse("PostWebMessageAsString");
    log_line("post string " + one_line(narrow(text)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (closed) return refuse("AddWebResourceRequestedFilter");
    // Filters only accumulate; `serve` takes a request when any of them matches.
    filters.push_back(narrow(uri));
    log_line("filter " + filters.back() + " " + std::to_string(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    *value = 0;
    return S_OK;
  }

// An event the view raises or holds. Adding it on a closed view is refused. Removing it clears the
// single slot, whatever token is given, so only the handler last kept is raised.
#define STANDIN_EVENT(Name, Handler, slot)                                               \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* h, EventRegistrationToken* t) override { \
    if (closed) return refuse("add_" #Name);                                             \
    log_line("listen " #Name);                                                           \
    return keep(slot, h, t);                                                             \
  }                                                                                      \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override {             \
    slot = nullptr;                                                                      \
    return S_OK;                                                                         \
  }
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                on_frame_navigation)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, on_content_loading)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, on_process_failed)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                on_navigation_completed)
  STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, on_source_changed)
  STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, on_history_changed)
  STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler,
                on_title_changed)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, on_permission)
  STANDIN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, on_dialog)
  STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, on_close)
#undef STANDIN_EVENT

  // A document of `url` comes in: the navigation is asked for, the document is requested and,
  // once it arrives, its content starts loading (the old document is gone from then on).
  void load(const std::string& url) {
    // A job queued before Close may run after it; it then does nothing.
    if (closed) return;
    auto navigation = make<FakeNavigationArgs>(url);
    if (on_navigation) on_navigation->Invoke(this, navigation.get());
    log_line("navigation " + url + (navigation->cancelled ? " cancelled" : " allowed"));
    // `closed` is tested again because the NavigationStarting handler runs program code, which may
    // have closed the controller or ended it through a "fail browser" command.
    if (navigation->cancelled || closed) return;
    serve(url);
    // `source` changes only once the navigation is allowed and the document was requested. A
    // cancelled navigation leaves the old address, which "reload" and "message" keep using.
    source = url;
    // Navigation ids count from 1 over the whole life of the view.
    auto args = make<ContentLoadingArgs>(++navigations);
    if (on_content_loading) on_content_loading->Invoke(this, args.get());
    log_line("content loading " + click_through(window));
  }

  // A request of the page's, answered by the program when one of its filters takes it.
  void serve(const std::string& url) {
    bool filtered = false;
    // On a closed view `on_resource` is null, so every request logs "not taken".
    for (const std::string& filter : filters) filtered = filtered || glob(filter, url);
    if (!filtered || !on_resource) {
      log_line("resource " + url + " not taken");
      return;
    }
    auto args = make<FakeResourceArgs>(url);
    on_resource->Invoke(this, args.get());
    // `response` is what the program's handler set on the arguments. It is empty when the handler
    // took the request without answering.
    const Com<FakeResponse>& r = args->response;
    if (!r) {
      log_line("resource " + url + " unanswered");
      return;
    }
    // The line gives status, reason, headers on one line, body length or "-" when the response has
    // no body, and the body's FNV hash, for the test to check byte for byte.
    log_line("resource " + url + " " + std::to_string(r->status) + " " + r->reason + " [" +
             one_line(r->headers) + "] " + (r->has_body ? std::to_string(r->body.size()) : "-") +
             " " + fnv(r->body));
  }

  void message(const std::string& from, const std::string& json) {
    // A message is dropped, with a line saying so, when the view is closed or the program never
    // listened for messages.
    if (closed || !on_message) {
      log_line("message not delivered");
      return;
    }
    auto args = make<FakeMessageArgs>(from, json);
    on_message->Invoke(this, args.get());
  }

  void fail(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (closed) {
      log_line("failed " + std::to_string(kind) + " not raised: the web view is closed");
      return;
    }
    // With the browser process the web view is gone for good: its calls fail from then on.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) closed = true;
    auto args = make<FakeProcessFailedArgs>(kind);
    if (on_process_failed) on_process_failed->Invoke(this, args.get());
    log_line("failed " + std::to_string(kind) + " handled " + click_through(window));
  }

  void new_window(const std::string& url) {
    (void)url;
    // The arguments start unhandled. The log shows whether the program's handler handled the
    // request and how many windows it gave.
    auto args = make<FakeNewWindowArgs>();
    if (on_new_window) on_new_window->Invoke(this, args.get());
    log_line(std::string("new window ") + (args->handled ? "handled" : "not handled") +
             ", windows given " + std::to_string(args->windows_given));
  }

  void close() {
    // Dropping these handlers means a later command cannot reach program code through this view.
    // `serve` logs "not taken", `new_window` logs "not handled", and `load`, `message` and `fail`
    // stop at `closed`.
    closed = true;
    on_navigation = nullptr;
    on_frame_navigation = nullptr;
    on_content_loading = nullptr;
    on_process_failed = nullptr;
    on_message = nullptr;
    on_resource = nullptr;
    on_new_window = nullptr;
  }

  HWND window;
  int number;
  // Set by Close and by a browser-process failure, never cleared. From then on, most calls go
  // through `refuse` or answer kClosed.
  bool closed = false;
  std::string source;
  std::vector<std::string> filters;
  Com<Settings> settings = make<Settings>();
  // Counts document scripts added, to make their ids.
  int scripts = 0;
  UINT64 navigations = 0;
  Com<ICoreWebView2NavigationStartingEventHandler> on_navigation, on_frame_navigation;
  Com<ICoreWebView2ContentLoadingEventHandler> on_content_loading;
  Com<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
  Com<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  Com<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  Com<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  Com<ICoreWebView2NavigationCompletedEventHandler> on_navigation_completed;
  Com<ICoreWebView2SourceChangedEventHandler> on_source_changed;
  Com<ICoreWebView2HistoryChangedEventHandler> on_history_changed;
  Com<ICoreWebView2DocumentTitleChangedEventHandler> on_title_changed;
  Com<ICoreWebView2PermissionRequestedEventHandler> on_permission;
  Com<ICoreWebView2ScriptDialogOpeningEventHandler> on_dialog;
  Com<ICoreWebView2WindowCloseRequestedEventHandler> on_close;

 private:
  // Logs the refused call by name before answering kClosed, so the log shows what the program
  // still tried on a dead view.
  HRESULT refuse(const char* call) {
    log_line(std::string("closed web view called: ") + call);
    return kClosed;
  }
};

// ---- the controller, hosted as a visual ----------------------------------------------------------

class Composition;

// A property the controller only keeps and writes down when it is set.
#define STANDIN_PROPERTY(Name, Type, member, label)            \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* value) override { \
    *value = member;                                           \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(Type value) override {  \
    member = value;                                            \
    log_line(std::string(label " ") + std::to_string(value));  \
    return S_OK;                                               \
  }

class Controller final : public Unknown<ICoreWebView2Controller3> {
 public:
  // The controller gives IID_ICoreWebView2Controller as its own identifier. Its view is new, made
  // with the composition controller's window and number.
  Controller(Com<View> v, Composition* composition)
      : Unknown(IID_ICoreWebView2Controller), view(std::move(v)), composition_(composition) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    *value = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    // The getters of the controller keep answering after close; the setters that would change what
    // is shown answer kClosed.
    if (view->closed) return kClosed;
    visible = value;
    log_line(std::string("visible ") + (value ? "1" : "0"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
    *value = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    if (view->closed) return kClosed;
    bounds = value;
    log_line("bounds " + std::to_string(value.left) + " " + std::to_string(value.top) + " " +
             std::to_string(value.right) + " " + std::to_string(value.bottom));
    return S_OK;
  }
  STANDIN_PROPERTY(ZoomFactor, double, zoom, "zoom")
  STANDIN_IGNORED_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT b, double z) override {
    // The zoom is stored and logged even on a closed view; only the bounds part reports kClosed.
    put_ZoomFactor(z);
    return put_Bounds(b);
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (view->closed) return kClosed;
    log_line("focus " + std::to_string(reason));
    return S_OK;
  }
  STANDIN_IGNORED_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  STANDIN_IGNORED_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_IGNORED_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_IGNORED_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
    *value = view->window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override {
    // The parent is not changed: the log says only whether the program passed the window the view
    // was made for, and get_ParentWindow goes on answering that window.
    log_line(std::string("parent window ") + (value == view->window ? "same" : "other"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (view->closed) return kClosed;
    log_line("parent moved");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Close is not refused on a closed view; each call logs again and leaves `closed` set.
    log_line("close " + std::to_string(view->number));
    view->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (view->closed) return kClosed;
    *out = view.get();
    // The view is handed out with its own new reference; the controller keeps its own.
    view->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    *value = background;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    // The runtime takes a fully opaque or a fully transparent colour only.
    if (value.A != 0 && value.A != 255) return E_INVALIDARG;
    background = value;
    log_line("background " + std::to_string(value.A) + " " + std::to_string(value.R) + " " +
             std::to_string(value.G) + " " + std::to_string(value.B));
    return S_OK;
  }
  STANDIN_PROPERTY(RasterizationScale, double, scale, "rasterization scale")
  STANDIN_PROPERTY(ShouldDetectMonitorScaleChanges, BOOL, detect_scale, "detect monitor scale")
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(
      ICoreWebView2RasterizationScaleChangedEventHandler* h, EventRegistrationToken* t) override {
    log_line("listen RasterizationScaleChanged");
    return keep(on_scale, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override {
    on_scale = nullptr;
    return S_OK;
  }
  STANDIN_PROPERTY(BoundsMode, COREWEBVIEW2_BOUNDS_MODE, bounds_mode, "bounds mode")

  Com<View> view;
  BOOL visible = TRUE;
  RECT bounds{0, 0, 0, 0};
  double zoom = 1.0;
  // The default is opaque white, in the struct's A, R, G, B order.
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  double scale = 1.0;
  BOOL detect_scale = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  Com<ICoreWebView2RasterizationScaleChangedEventHandler> on_scale;

 private:
  // A plain pointer back to the composition controller that owns this controller. It stays valid
  // because `made` keeps every composition controller alive.
  Composition* composition_;  // kept to the end (see `made`)
};
#undef STANDIN_PROPERTY

class Composition final : public Unknown<StubCompositionController> {
 public:
  Composition(HWND window, int number)
      : Unknown(IID_ICoreWebView2CompositionController),
        controller(Com<Controller>::adopt(new Controller(make<View>(window, number), this))) {
    // MIRELO_LOADER_SCALE, when set, sets the starting rasterization scale. std::stod reads a
    // leading number, so "1.5" gives 1.5, and it throws when the text starts with none.
    const std::string text = env("MIRELO_LOADER_SCALE");
    if (!text.empty()) controller->scale = std::stod(text);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // The controller interfaces are answered by the controller object, so a program can move from
    // the composition controller to its controller by QueryInterface alone.
    if (out && (IsEqualIID(iid, IID_ICoreWebView2Controller) ||
                IsEqualIID(iid, IID_ICoreWebView2Controller2) ||
                IsEqualIID(iid, IID_ICoreWebView2Controller3)))
      return controller->QueryInterface(iid, out);
    return answer<ICoreWebView2CompositionController>(this, "composition controller", iid, out,
                                                      {&IID_ICoreWebView2CompositionController});
  }
  HRESULT STDMETHODCALLTYPE put_RootVisualTarget(IUnknown* target) override {
    Com<IUnknown> visual;
    const GUID visual_iid = {
        0x4d93059d, 0x097b, 0x4651, {0x9a, 0x60, 0xf0, 0xf2, 0x51, 0x16, 0xe2, 0xf3}};
    if (target) target->QueryInterface(visual_iid, reinterpret_cast<void**>(visual.put()));
    // The target is kept even when it is not a visual, and a null target clears it.
    root = Com<IUnknown>::share(target);
    log_line(std::string("root visual ") + (!target ? "none" : visual ? "visual" : "not a visual"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RootVisualTarget(IUnknown** out) override {
    *out = root.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND kind,
                                           COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys, UINT32 data,
                                           POINT point) override {
    // Mouse input is only logged. The wheel delta is cast to signed, so a scroll down logs as
    // negative.
    if (controller->view->closed) return kClosed;
    log_line("mouse " + std::to_string(kind) + " " + std::to_string(keys) + " " +
             std::to_string(static_cast<INT32>(data)) + " " + std::to_string(point.x) + " " +
             std::to_string(point.y));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* out) override {
    *out = cursor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SystemCursorId(UINT32* out) override {
    *out = 32512;  // IDC_ARROW
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* h,
                                              EventRegistrationToken* t) override {
    log_line("listen CursorChanged");
    return keep(on_cursor, h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_CursorChanged(EventRegistrationToken) override {
    on_cursor = nullptr;
    return S_OK;
  }

  // Owns the controller; the controller points back here without a reference.
  Com<Controller> controller;
  Com<IUnknown> root;
  HCURSOR cursor = nullptr;
  Com<ICoreWebView2CursorChangedEventHandler> on_cursor;
};

// Asking the controller for the composition controller interface forwards to its owner, the other
// half of the pair. Together with Composition::QueryInterface, each object answers the other's
// interfaces.
HRESULT STDMETHODCALLTYPE Controller::QueryInterface(REFIID iid, void** out) {
  if (out && IsEqualIID(iid, IID_ICoreWebView2CompositionController))
    return composition_->QueryInterface(iid, out);
  return answer<ICoreWebView2Controller3>(
      this, "controller", iid, out,
      {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3});
}

// The web view the commands go to: the one made last. Every one made is kept to the end, so the
// controller and its composition controller, which hand each other out, never outlive each other.
Com<Composition> current;
// Every composition controller ever made is held here until the module goes away, so the raw back
// pointer in each controller never dangles.
std::vector<Com<Composition>> made;
// Counts controllers across all environments, so the numbers in the log stay unique even when the
// program makes a second environment.
int controllers = 0;

// ---- the environment ---------------------------------------------------------------------------

class Environment final : public Unknown<ICoreWebView2Environment3> {
 public:
  // `number` is the environment's count, shown in the log of each controller it makes.
  explicit Environment(int number) : Unknown(IID_ICoreWebView2Environment), number(number) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return answer<ICoreWebView2Environment3>(
        this, "environment", iid, out,
        {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
         &IID_ICoreWebView2Environment3});
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    log_line("windowed controller asked for");
    // Only composition hosting is served; a windowed controller is refused at once, with no
    // completion call.
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    // Responses are built by FakeEnvironment, whose response objects `serve` reads back as
    // FakeResponse.
    return responses_->CreateWebResourceResponse(content, status, reason, headers, out);
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override {
    return hand_out("120.0.0.0", out);
  }
  STANDIN_IGNORED_EVENT(NewBrowserVersionAvailable,
                        ICoreWebView2NewBrowserVersionAvailableEventHandler)
  STANDIN_NOT_SERVED(CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                              ICoreWebView2WebResourceRequest**))
  STANDIN_NOT_SERVED(CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**))

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND window,
      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* done) override {
    if (!done) return E_POINTER;
    // A bad window fails the call at once, with no completion; otherwise the controller arrives
    // later from the message loop.
    if (!IsWindow(window)) return E_INVALIDARG;
    const int n = ++controllers;
    log_line("controller " + std::to_string(n) + " of environment " + std::to_string(number) + " " +
             click_through(window));
    auto keep_done =
        Com<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler>::share(done);
    later([keep_done, window, n] {
      // `current` moves to the newest controller as soon as it is made, so from then on inbox
      // commands go to it, even before the program has handled the completion.
      current = Com<Composition>::adopt(new Composition(window, n));
      made.push_back(current);
      keep_done->Invoke(S_OK, current.get());
    });
    return S_OK;
  }

  int number;

 private:
  Com<FakeEnvironment> responses_ = make<FakeEnvironment>();
};

int environments = 0;

// ---- the test's commands -------------------------------------------------------------------------

COREWEBVIEW2_PROCESS_FAILED_KIND failure_kind(const std::string& name) {
  // Unknown names, such as "render" or a misspelling, fall through to a render-process exit.
  if (name == "browser") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (name == "unresponsive") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "frame") return COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  if (name == "gpu") return COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
}

//   message JSON            the page posts JSON (chrome.webview.postMessage) from its address
//   message-from URL JSON   the same from another address
//   reload                  the page loads again by itself (a key, a menu)
//   navigate URL            the page goes to URL
//   request URL             the page asks for URL (an image, a module)
//   new-window URL          the page asks for a window
//   fail KIND               a process fails: render, unresponsive, frame, gpu or browser
//   settings                writes down every setting as it stands
//   state                   writes down whether the window lets clicks through
void run_command(const std::string& line) {
  // The verb is the text before the first space, and the rest is everything after it. A line with
  // no space has an empty rest, so "navigate" alone loads an empty address.
  const std::size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  log_line("> " + line);
  // Commands that arrive before the first controller exists are logged and dropped, not kept for
  // later.
  if (!current) {
    log_line("no web view yet");
    return;
  }
  // Commands always act on the view of the newest composition controller, even after it was
  // closed; each action checks `closed` for itself.
  View& view = *current->controller->view.get();
  if (verb == "message") {
    view.message(view.source, rest);
  } else if (verb == "message-from") {
    const std::size_t gap = rest.find(' ');
    view.message(rest.substr(0, gap), gap == std::string::npos ? "" : rest.substr(gap + 1));
  } else if (verb == "reload") {
    view.load(view.source);
  } else if (verb == "navigate") {
    view.load(rest);
  } else if (verb == "request") {
    view.serve(rest);
  } else if (verb == "new-window") {
    view.new_window(rest);
  } else if (verb == "fail") {
    view.fail(failure_kind(rest));
  } else if (verb == "settings") {
    std::string text = "settings";
    for (const auto& [name, value] : view.settings->flags)
      text += " " + name + "=" + (value ? "1" : "0");
    log_line(text);
  } else if (verb == "state") {
    log_line("state " + click_through(view.window) + " web view " + std::to_string(view.number) +
             (view.closed ? " closed" : " open"));
  } else {
    log_line("unknown command");
  }
}

// The byte offset into the inbox up to which whole lines have been taken. It lives across polls
// because the test only appends to the file.
std::size_t inbox_read = 0;

void CALLBACK poll_inbox(HWND, UINT, UINT_PTR, DWORD) {
  // A line is not run inside the poll. It is queued with `later`, so commands reach program code
  // the same way runtime events do, through the job timer. The variable is re-read each poll, so
  // an unset inbox makes every poll do nothing.
  read_new_lines(env("MIRELO_LOADER_INBOX"), inbox_read,
                 [](const std::string& line) { later([line] { run_command(line); }); });
}

HRESULT make_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                         ICoreWebView2EnvironmentOptions* options,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (!done) return E_POINTER;
  // A function-local static, so the 50 ms inbox timer is set by the first environment only; later
  // environments share it.
  static UINT_PTR inbox_timer = SetTimer(nullptr, 0, 50, poll_inbox);
  (void)inbox_timer;
  const int n = ++environments;
  // An unset variable leaves the buffer empty, which logs as "background=" with nothing after it.
  wchar_t background[16] = L"";
  GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", background, 16);
  log_line("environment " + std::to_string(n) +
           " folder=" + (user_data_folder ? narrow(user_data_folder) : "default") +
           " browser=" + (browser_folder ? narrow(browser_folder) : "installed") +
           " options=" + (options ? "given" : "none") + " background=" + narrow(background));
  auto keep_done = Com<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(done);
  later([keep_done, n] {
    // The environment is made only when the job runs. Its number was taken at call time, so
    // numbers follow the order of the calls.
    Com<Environment> environment = Com<Environment>::adopt(new Environment(n));
    keep_done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// The version every version query is answered with. It matches what environments give as their
// browser version.
constexpr const char* kVersion = "120.0.0.0";

}  // namespace
}  // namespace standin

// The loader's entry points, exported by name through loader.def.
extern "C" {

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  // The export only forwards; null folders log as "default" and "installed".
  return standin::make_environment(browserExecutableFolder, userDataFolder, environmentOptions,
                                   environmentCreatedHandler);
}

HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  // The version without options is the same call with no folders and no options.
  return standin::make_environment(nullptr, nullptr, nullptr, environmentCreatedHandler);
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* versionInfo) {
  if (!versionInfo) return E_POINTER;
  standin::log_line("version asked for");
  // Asking for the version also logs it, so the test sees whether the program checked for a
  // runtime before making an environment.
  return webview2_fakes::hand_out(standin::kVersion, versionInfo);
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionStringWithOptions(
    PCWSTR folder, ICoreWebView2EnvironmentOptions*, LPWSTR* versionInfo) {
  // The folder and options are not looked at; the answer is the same fixed version.
  return GetAvailableCoreWebView2BrowserVersionString(folder, versionInfo);
}

HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR version1, PCWSTR version2, int* result) {
  if (!version1 || !version2 || !result) return E_POINTER;
  // Four dotted numbers, compared part by part.
  unsigned long x[4] = {0, 0, 0, 0};
  unsigned long y[4] = {0, 0, 0, 0};
  if (swscanf(version1, L"%lu.%lu.%lu.%lu", &x[0], &x[1], &x[2], &x[3]) < 1 ||
      swscanf(version2, L"%lu.%lu.%lu.%lu", &y[0], &y[1], &y[2], &y[3]) < 1)
    return E_INVALIDARG;
  for (int i = 0; i < 4; ++i) {
    if (x[i] != y[i]) {
      *result = x[i] < y[i] ? -1 : 1;
      return S_OK;
    }
  }
  *result = 0;
  return S_OK;
}
}

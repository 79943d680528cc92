#include "page_host.hpp"

#include <shlwapi.h>
#include <windowsx.h>

#include <nlohmann/json.hpp>

#include "shell/json.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace shell::win::webview2 {
namespace {

using Json = nlohmann::json;

std::string json_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

bool has_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || url.substr(0, origin.size()) != origin) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The page's bridge scripts run in the top document of the app's own origin only; the web view
// injects them into every document, so each carries its own test.
std::string guarded(std::string_view source, const std::string& origin) {
  std::string script = "if (window === window.top && window.location.origin === ";
  script += json_text(origin);
  script += ") {\n";
  script += source;
  script += "\n}\n";
  return script;
}

// The id of a bridge call: the top-level member "id", when it is a string. A message the reader
// does not take whole (a lone surrogate escape, a number beyond a double) still has one when the
// id came before the fault, and the call is then answered (the shell refuses it as malformed)
// rather than left pending in the page for ever.
std::optional<std::string> call_id(std::string_view message) {
  std::optional<std::string> id;
  bool id_next = false;
  // Only the callback's findings matter; the value it builds is not kept.
  [[maybe_unused]] const Json whole = Json::parse(
      message.begin(), message.end(),
      [&](int depth, Json::parse_event_t event, Json& value) {
        if (depth != 1) return true;
        if (event == Json::parse_event_t::key) {
          id_next = value == "id";
        } else if (event == Json::parse_event_t::value && id_next) {
          if (value.is_string()) id = value.get<std::string>();
          id_next = false;
        }
        return true;
      },
      false);
  return id;
}

}  // namespace

std::optional<std::string> page_path(std::string_view uri, std::string_view origin) {
  if (!has_origin(uri, origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) rest = "/";
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = hex_digit(rest[i + 1]);
    const int low = hex_digit(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

namespace {

// One bridge call's answer. The page's bridge waits for it under the id it posted; the answer
// goes back as a call of the bridge's settle function in the page. Should the page be gone by
// then, its successor does not know the id (the bridge makes ids unique per document) and ignores
// it.
class ScriptReply final : public ReplySink {
 public:
  ScriptReply(std::weak_ptr<Com<ICoreWebView2>> view, std::string id)
      : view_(std::move(view)), id_(std::move(id)) {}
  ~ScriptReply() override {
    if (!settled_) reject("the call was dropped without an answer");
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  // The answer is a value for the bridge script to unwrap: {"ok":VALUE} or {"error":TEXT}.
  void resolve(const std::string& json) override {
    if (settled_) return;
    if (!Json::accept(json)) {
      reject("the host's answer is not JSON");
      return;
    }
    settle("{\"ok\":" + json + "}");
  }
  void reject(const std::string& message) override {
    if (settled_) return;
    std::string answer = "{\"error\":";
    append_json_string(answer, message);
    settle(answer + "}");
  }

 private:
  void settle(const std::string& answer) {
    settled_ = true;
    std::shared_ptr<Com<ICoreWebView2>> view = view_.lock();
    // Gone with its page host, or between two web views while one is made again: either way no
    // page is there to take the answer.
    if (!view || !*view) return;
    const std::string script = "window.__shellBridgeSettle(" + id_ + "," + answer + ")";
    (*view)->ExecuteScript(wide(script).c_str(), nullptr);
  }

  std::weak_ptr<Com<ICoreWebView2>> view_;
  std::string id_;  // as JSON text
  bool settled_ = false;
};

class PageHost final : public WebHost {
 public:
  PageHost(PageParts parts, PageSettings settings, WebHostEvents events)
      : parts_(std::move(parts)), settings_(std::move(settings)), events_(std::move(events)) {}

  ~PageHost() override {
    if (settings_.window) KillTimer(settings_.window, kRecoveryTimer);
    // Closing the web view releases every handler it holds, so none of them runs after this.
    if (parts_.controller) parts_.controller->Close();
    keep_cursor(nullptr, false);
  }
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  Result<void> start();

  void resize(int width, int height) override {
    if (parts_.controller) parts_.controller->put_Bounds(RECT{0, 0, width, height});
  }

  Result<void> eval(const std::string& script) override {
    if (!*view_) return failure("the web view is being made again", E_PENDING);
    const HRESULT hr = (*view_)->ExecuteScript(wide(script).c_str(), nullptr);
    if (FAILED(hr)) return failure("the web view did not take the script", hr);
    return {};
  }

  void set_interactive(bool on) override {
    interactive_ = on;
    if (!parts_.controller) return;
    if (on) {
      parts_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return;
    }
    // The pointer is no longer the page's: whatever it hovered or held is let go.
    if (tracking_) {
      tracking_ = false;
      parts_.composition->SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE,
                                         COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0,
                                         POINT{0, 0});
    }
    if (settings_.window && GetCapture() == settings_.window) ReleaseCapture();
  }

  bool handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  static std::string hex(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    return code;
  }
  static Error failure(const std::string& what, HRESULT hr) {
    return make_error(Error::Code::platform, what + " (" + hex(hr) + ")");
  }

  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void unresponsive();
  bool follow_window(UINT message, WPARAM wparam);

  // What brings a failed page back: loading it again, or (its browser process gone) making the
  // web view anew. The second includes the first.
  enum class Recovery { none, reload, remake };
  using Time = std::chrono::steady_clock::time_point;
  void failed(Recovery needed, const std::string& what);
  void recover();
  void keep_scale(UINT dpi);
  void keep_cursor(HCURSOR copy, bool known);

  PageParts parts_;
  PageSettings settings_;
  WebHostEvents events_;
  // Shared with the replies, which may outlive the page host.
  std::shared_ptr<Com<ICoreWebView2>> view_ = std::make_shared<Com<ICoreWebView2>>();
  // The page's cursor over the client area, as a copy of our own: the web view may free the handle
  // it gives at any time. Until the page has named one, the window's class cursor shows; a page
  // that wants none (CSS "cursor: none") hides the pointer.
  bool cursor_known_ = false;
  HCURSOR cursor_ = nullptr;  // nullptr while known: no cursor at all
  bool tracking_ = false;     // a leave is asked for
  bool interactive_ = false;  // the window takes input
  Recovery pending_ = Recovery::none;
  Time due_{};
  std::optional<Time> last_recovery_;
  std::optional<Time> last_unresponsive_;  // the latest report of a page not responding
  std::vector<Time> failures_;             // the latest, at most kFailuresToGiveUp
};

Result<void> PageHost::start() {
  tracking_ = false;
  keep_cursor(nullptr, false);
  HRESULT hr = parts_.controller->get_CoreWebView2(view_->put());
  if (FAILED(hr) || !*view_) return failure("the web view has no page", hr);
  ICoreWebView2* view = view_->get();
  const WindowConfig& config = *settings_.config;

  if (config.transparent || config.backgroundColor) {
    auto controller2 = parts_.controller.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2);
    if (!controller2)
      return failure("the WebView2 Runtime is too old for a background colour", E_NOINTERFACE);
    // The web view takes only a fully opaque or a fully transparent background.
    COREWEBVIEW2_COLOR colour{0, 0, 0, 0};
    if (!config.transparent) {
      const Color& c = *config.backgroundColor;
      colour = COREWEBVIEW2_COLOR{c.a == 0 ? BYTE{0} : BYTE{255}, c.r, c.g, c.b};
    }
    hr = controller2->put_DefaultBackgroundColor(colour);
    if (FAILED(hr)) return failure("the web view refused its background colour", hr);
  }

  // The web view is the pet's drawing surface, never a browser: no menu with Reload or Print, no
  // reload, find, print or zoom keys, no zoom by wheel or pinch, no status bar, and no error page
  // of its own standing over the desktop.
  Com<ICoreWebView2Settings> web_settings;
  hr = view->get_Settings(web_settings.put());
  if (FAILED(hr) || !web_settings) return failure("the web view has no settings", hr);
  auto settings3 = web_settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
  auto settings5 = web_settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
  if (!settings3 || !settings5)
    return failure("the WebView2 Runtime is too old to switch its browser keys off", E_NOINTERFACE);
  for (HRESULT switched :
       {web_settings->put_AreDevToolsEnabled(config.devtools.value_or(false) ? TRUE : FALSE),
        web_settings->put_AreDefaultContextMenusEnabled(FALSE),
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE),
        web_settings->put_IsZoomControlEnabled(FALSE), settings5->put_IsPinchZoomEnabled(FALSE),
        web_settings->put_IsStatusBarEnabled(FALSE),
        web_settings->put_IsBuiltInErrorPageEnabled(FALSE)}) {
    if (FAILED(switched)) return failure("the web view kept a browser setting", switched);
  }

  // One scale for the window's pixels and the page's: the shell converts with the window's DPI
  // alone, while the web view would also follow the user's text size. So the web view's scale is
  // set, not detected, here and on every DPI change of the window.
  auto controller3 = parts_.controller.as<ICoreWebView2Controller3>(IID_ICoreWebView2Controller3);
  if (!controller3)
    return failure("the WebView2 Runtime is too old to keep the page's scale", E_NOINTERFACE);
  hr = controller3->put_ShouldDetectMonitorScaleChanges(FALSE);
  if (FAILED(hr)) return failure("the web view kept following the monitor's scale", hr);
  keep_scale(settings_.window ? GetDpiForWindow(settings_.window) : 0);

  EventRegistrationToken token;
  hr = view->AddWebResourceRequestedFilter(wide(settings_.origin + "/*").c_str(),
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(hr)) return failure("the web view does not serve the app's pages", hr);
  view->add_WebResourceRequested(
      Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>::
          make(IID_ICoreWebView2WebResourceRequestedEventHandler,
               [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                 return on_resource(args);
               })
              .get(),
      &token);

  auto navigation = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>::
      make(IID_ICoreWebView2NavigationStartingEventHandler,
           [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
             return on_navigation(args);
           });
  view->add_NavigationStarting(navigation.get(), &token);
  view->add_FrameNavigationStarting(navigation.get(), &token);

  // Pages may not open windows: the request is answered as handled, with no window.
  view->add_NewWindowRequested(
      Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>::
          make(IID_ICoreWebView2NewWindowRequestedEventHandler,
               [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                 return args->put_Handled(TRUE);
               })
              .get(),
      &token);

  // Once a new document starts loading, the old one, with every listener it registered, is gone.
  view->add_ContentLoading(Handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                   ICoreWebView2ContentLoadingEventArgs*>::
                               make(IID_ICoreWebView2ContentLoadingEventHandler,
                                    [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                      events_.load_started();
                                      return S_OK;
                                    })
                                   .get(),
                           &token);

  view->add_ProcessFailed(
      Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
              ICoreWebView2ProcessFailedEventArgs*>::
          make(IID_ICoreWebView2ProcessFailedEventHandler,
               [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                 return on_process_failed(args);
               })
              .get(),
      &token);

  parts_.composition->add_CursorChanged(
      Handler<ICoreWebView2CursorChangedEventHandler, ICoreWebView2CompositionController*,
              IUnknown*>::make(IID_ICoreWebView2CursorChangedEventHandler,
                               [this](ICoreWebView2CompositionController* sender, IUnknown*) {
                                 HCURSOR given = nullptr;
                                 if (FAILED(sender->get_Cursor(&given))) return S_OK;
                                 HCURSOR copy = given ? CopyCursor(given) : nullptr;
                                 // One that cannot be copied leaves the class cursor showing.
                                 keep_cursor(copy, !given || copy);
                                 return S_OK;
                               })
          .get(),
      &token);

  if (settings_.bridge) {
    for (std::string_view source : settings_.page_scripts) {
      hr = view->AddScriptToExecuteOnDocumentCreated(
          wide(guarded(source, settings_.origin)).c_str(), nullptr);
      if (FAILED(hr)) return failure("the web view refused the shell's page script", hr);
    }
    view->add_WebMessageReceived(
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::
            make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                 [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                   return on_message(args);
                 })
                .get(),
        &token);
  }

  RECT client{0, 0, 0, 0};
  if (settings_.window) GetClientRect(settings_.window, &client);
  parts_.controller->put_Bounds(client);
  parts_.controller->put_IsVisible(TRUE);

  hr = view->Navigate(wide(settings_.url).c_str());
  if (FAILED(hr)) return failure("the web view did not open " + settings_.url, hr);
  return {};
}

HRESULT PageHost::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&raw)))
    return S_OK;
  const std::optional<std::string> path = page_path(take_text(raw), settings_.origin);
  std::optional<PageResponse> file;
  if (path) file = events_.page_file(*path);

  Com<ICoreWebView2WebResourceResponse> response;
  HRESULT hr;
  if (file) {
    // The content type decides whether a module runs and an image decodes; fetch() reads it from
    // the headers.
    const std::string headers = "Content-Type: " + std::string(file->content_type) +
                                "\r\nContent-Length: " + std::to_string(file->body.size()) +
                                "\r\nCache-Control: no-store";
    Com<IStream> body = Com<IStream>::adopt(SHCreateMemStream(
        file->body.empty() ? nullptr : file->body.data(), static_cast<UINT>(file->body.size())));
    if (!body) return E_OUTOFMEMORY;
    hr = parts_.environment->CreateWebResourceResponse(body.get(), 200, L"OK",
                                                       wide(headers).c_str(), response.put());
  } else {
    // Answered here, never left to the network.
    hr = parts_.environment->CreateWebResourceResponse(nullptr, 404, L"Not Found",
                                                       L"Cache-Control: no-store", response.put());
  }
  if (FAILED(hr)) return hr;
  return args->put_Response(response.get());
}

HRESULT PageHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Source(&raw))) return S_OK;
  const std::string source = take_text(raw);
  // Only the app's own pages have the bridge; a message from anywhere else is not the bridge's.
  if (!has_origin(source, settings_.origin)) return S_OK;
  if (FAILED(args->get_WebMessageAsJson(&raw))) return S_OK;
  const std::string message = take_text(raw);
  // Without its id the call cannot be answered, so it is not made.
  const std::optional<std::string> id = call_id(message);
  if (!id) return S_OK;
  events_.message(source, message, std::make_unique<ScriptReply>(view_, json_text(*id)));
  return S_OK;
}

HRESULT PageHost::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  const bool allowed = SUCCEEDED(args->get_Uri(&raw)) && events_.allows_navigation(take_text(raw));
  return allowed ? S_OK : args->put_Cancel(TRUE);
}

HRESULT PageHost::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  // The page runs in processes of the web view's; should one die or hang, the window would stay
  // empty (or show the runtime's error page over the work area) for the rest of the session. The
  // runtime brings back the other processes by itself.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      failed(Recovery::reload, "the page's process ended");
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: unresponsive(); break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The web view is closed for good: only a new one, from a new environment, shows the page.
      failed(Recovery::remake, "the web view's browser process ended");
      break;
    default: break;
  }
  return S_OK;
}

void PageHost::unresponsive() {
  const Time now = settings_.clock();
  const bool still = last_unresponsive_ && now - *last_unresponsive_ <= kUnresponsiveRepeat;
  last_unresponsive_ = now;
  if (still) {
    failed(Recovery::reload, "the page stopped responding");
    return;
  }
  // Perhaps only busy, and then it comes back by itself; meanwhile it answers no click on its
  // panel, so the desktop is clickable again all the same.
  events_.page_stalled();
}

void PageHost::failed(Recovery needed, const std::string& what) {
  // First of all the desktop is clickable again: no page shows a panel until one is back.
  events_.page_failed();
  // A hung page is reported again every few seconds until it responds: while its recovery waits,
  // that is still the one failure.
  if (needed <= pending_) return;
  const Time now = settings_.clock();
  failures_.push_back(now);
  if (failures_.size() > static_cast<std::size_t>(kFailuresToGiveUp))
    failures_.erase(failures_.begin());
  if (failures_.size() == static_cast<std::size_t>(kFailuresToGiveUp) &&
      now - failures_.front() < kFailureWindow) {
    pending_ = Recovery::none;
    if (settings_.window) KillTimer(settings_.window, kRecoveryTimer);
    events_.give_up(settings_.program + ": the web view failed " +
                    std::to_string(kFailuresToGiveUp) + " times within a minute; stopping");
    return;
  }

  // The recovery is never dropped, only put off until the rate limit allows it. It runs from the
  // window's timer, outside the web view's own event.
  pending_ = std::max(pending_, needed);
  due_ = last_recovery_ ? std::max(now, *last_recovery_ + kReloadInterval) : now;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - now);
  if (settings_.window)
    SetTimer(settings_.window, kRecoveryTimer,
             static_cast<UINT>(std::max<long long>(wait.count(), USER_TIMER_MINIMUM)), nullptr);
  std::string line =
      settings_.program + ": " + what + "; " +
      (pending_ == Recovery::remake ? "making the web view again" : "loading the page again");
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  if (seconds > 0) line += " in " + std::to_string(seconds) + " s";
  events_.say(line);
}

void PageHost::recover() {
  const Time now = settings_.clock();
  if (pending_ == Recovery::none) return;
  if (now < due_) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - now);
    if (settings_.window)
      SetTimer(settings_.window, kRecoveryTimer,
               static_cast<UINT>(std::max<long long>(wait.count(), USER_TIMER_MINIMUM)), nullptr);
    return;
  }
  const Recovery what = std::exchange(pending_, Recovery::none);
  last_recovery_ = now;
  // The page that comes back is judged afresh should it stop responding too.
  last_unresponsive_.reset();
  if (what == Recovery::reload && *view_) {
    const HRESULT hr = (*view_)->Reload();
    if (FAILED(hr))
      failed(Recovery::reload, "the page could not be loaded again (" + hex(hr) + ")");
    return;
  }

  // The old web view is let go first: the window takes one composition target at a time.
  if (parts_.controller) parts_.controller->Close();
  parts_ = PageParts{};
  *view_ = nullptr;
  Result<PageParts> made = settings_.remake
                               ? settings_.remake()
                               : Result<PageParts>(make_error(Error::Code::platform,
                                                              "nothing makes the web view again"));
  if (!made) {
    failed(Recovery::remake, "the web view could not be made again (" + made.error().message + ")");
    return;
  }
  parts_ = std::move(*made);
  Result<void> started = start();
  if (!started)
    failed(Recovery::remake,
           "the web view could not be made again (" + started.error().message + ")");
}

void PageHost::keep_scale(UINT dpi) {
  auto controller3 = parts_.controller.as<ICoreWebView2Controller3>(IID_ICoreWebView2Controller3);
  if (controller3)
    controller3->put_RasterizationScale((dpi ? dpi : USER_DEFAULT_SCREEN_DPI) / 96.0);
}

// Puts `copy` (ours to destroy) in the place of the cursor kept so far; `known`: the page named it.
void PageHost::keep_cursor(HCURSOR copy, bool known) {
  HCURSOR old = std::exchange(cursor_, copy);
  cursor_known_ = known;
  if (!old) return;
  // A cursor on the screen may not be destroyed: what follows it takes its place there first.
  if (GetCursor() == old) {
    HCURSOR fallback =
        settings_.window
            ? reinterpret_cast<HCURSOR>(GetClassLongPtrW(settings_.window, GCLP_HCURSOR))
            : nullptr;
    SetCursor(known ? copy : fallback);
  }
  DestroyCursor(old);
}

// Messages the web view follows without taking them from the window.
bool PageHost::follow_window(UINT message, WPARAM wparam) {
  if (!parts_.controller) return false;
  switch (message) {
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      // Hosted without a window of its own, the web view has the keyboard only when given it,
      // each time the window gets it back.
      if (interactive_ && (message == WM_SETFOCUS || LOWORD(wparam) != WA_INACTIVE))
        parts_.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return true;
    case WM_MOVE:
      // The page's popups (a select's list) open where the web view thinks the window is.
      parts_.controller->NotifyParentWindowPositionChanged();
      return true;
    case WM_DPICHANGED: keep_scale(LOWORD(wparam)); return true;
    default: return false;
  }
}

bool PageHost::handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND window = settings_.window;
  if (message == WM_TIMER && wparam == kRecoveryTimer) {
    if (window) KillTimer(window, kRecoveryTimer);
    recover();
    result = 0;
    return true;
  }
  if (follow_window(message, wparam) || !parts_.composition) return false;
  if (message == WM_SETCURSOR) {
    if (LOWORD(lparam) != HTCLIENT || !cursor_known_) return false;
    SetCursor(cursor_);
    result = TRUE;
    return true;
  }

  COREWEBVIEW2_MOUSE_EVENT_KIND kind;
  UINT32 data = 0;
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (message) {
    case WM_MOUSEMOVE:
      kind = COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE;
      if (!tracking_ && window) {
        // Without this the page would never learn that the pointer left the window.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
      }
      break;
    case WM_MOUSELEAVE:
      kind = COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE;
      tracking_ = false;
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      kind = message == WM_MOUSEWHEEL ? COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL
                                      : COREWEBVIEW2_MOUSE_EVENT_KIND_HORIZONTAL_WHEEL;
      data = static_cast<UINT32>(static_cast<INT32>(GET_WHEEL_DELTA_WPARAM(wparam)));
      // Wheel messages carry screen coordinates; the web view wants the client's.
      if (window) ScreenToClient(window, &point);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: kind = static_cast<COREWEBVIEW2_MOUSE_EVENT_KIND>(message); break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
      kind = static_cast<COREWEBVIEW2_MOUSE_EVENT_KIND>(message);
      data = GET_XBUTTON_WPARAM(wparam);
      break;
    default: return false;
  }

  // A drag that leaves the window still belongs to the page until the buttons are up.
  const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                    message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN;
  const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP ||
                  message == WM_XBUTTONUP;
  if (window && down) SetCapture(window);
  const WPARAM buttons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;
  if (window && up && (GET_KEYSTATE_WPARAM(wparam) & buttons) == 0 && GetCapture() == window)
    ReleaseCapture();

  const auto keys = static_cast<COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS>(GET_KEYSTATE_WPARAM(wparam));
  parts_.composition->SendMouseInput(kind, keys, data, point);
  result = 0;
  return true;
}

}  // namespace

Result<std::unique_ptr<WebHost>> attach_page(PageParts parts, PageSettings settings,
                                             WebHostEvents events) {
  auto host = std::make_unique<PageHost>(std::move(parts), std::move(settings), std::move(events));
  Result<void> started = host->start();
  if (!started) return started.error();
  return std::unique_ptr<WebHost>(std::move(host));
}

}  // namespace shell::win::webview2

#pragma once

// Hand-written stand-ins for the WebView2 objects the page host is given and the event arguments
// the web view hands its handlers. Each records what the page host asked of it; the tests raise
// the web view's events by calling the handlers the page host registered.

#include <objbase.h>
#include <shlwapi.h>

#include <map>
#include <string>
#include <vector>

#include "com.hpp"
#include "webview2_stubs.hpp"

namespace webview2_fakes {

using shell::win::webview2::Com;
using shell::win::webview2::narrow;
using shell::win::webview2::Unknown;
using shell::win::webview2::wide;

// A text handed out the way the web view does: the receiver frees it with CoTaskMemFree.
inline HRESULT hand_out(const std::string& text, LPWSTR* out) {
  // The copy holds the wide text plus a terminator: "ab" takes 3 wchar_t, with L'\0' at index 2.
  // If allocation fails, *out is left untouched.
  const std::wstring w = wide(text);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(w.begin(), w.end(), copy);
  copy[w.size()] = L'\0';
  *out = copy;
  return S_OK;
}

template <class T, class... Args>
Com<T> make(Args&&... args) {
  // Wraps a newly built fake with Com::adopt. keep, below, uses Com::share instead, for a handler
  // the caller still holds.
  return Com<T>::adopt(new T(std::forward<Args>(args)...));
}

template <class I>
HRESULT keep(Com<I>& slot, I* handler, EventRegistrationToken* token) {
  // A later registration for the same event replaces the earlier one, so only the last handler can
  // be raised. Every token is 1, so tokens do not tell registrations apart.
  slot = Com<I>::share(handler);
  token->value = 1;
  return S_OK;
}

// Records every switch set on it, by the property's name.
class FakeSettings final : public Unknown<StubSettings> {
 public:
  FakeSettings() : Unknown(IID_ICoreWebView2Settings) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Each of Settings2 to Settings5 is answered by this same object, cast to Settings5. Each
    // interface handed out carries an added reference. Any other id goes to Unknown.
    for (const IID* later : {&IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                             &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5}) {
      if (IsEqualIID(iid, *later)) {
        *out = static_cast<ICoreWebView2Settings5*>(this);
        AddRef();
        return S_OK;
      }
    }
    return Unknown::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
    return set("AreDevToolsEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    return set("AreDefaultContextMenusEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override {
    return set("IsZoomControlEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override {
    return set("IsStatusBarEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) override {
    return set("IsBuiltInErrorPageEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) override {
    return set("AreBrowserAcceleratorKeysEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL on) override {
    return set("IsPinchZoomEnabled", on);
  }
  // Keyed by property name. A switch set twice keeps its last value, and one never set is absent
  // rather than FALSE.
  std::map<std::string, BOOL> switches;

 private:
  HRESULT set(const char* name, BOOL on) {
    switches[name] = on;
    return S_OK;
  }
};

class FakeView final : public Unknown<StubView> {
 public:
  FakeView() : Unknown(IID_ICoreWebView2) {}

  // Always the same settings object, with a reference added, so switches the page host sets
  // through it can be read on view.settings.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = settings.get();
    settings->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.push_back(narrow(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    // A test sets script_answer to a failure to make ExecuteScript fail. A failed call returns
    // that code and leaves scripts_run unchanged. The completion handler is never called.
    if (FAILED(script_answer)) return script_answer;
    scripts_run.push_back(narrow(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
    // As with ExecuteScript, the completion handler is ignored.
    document_scripts.push_back(narrow(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // Each filter is kept with its resource context, in the order added.
    filters.emplace_back(narrow(uri), context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) override {
    return keep(on_resource, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return keep(on_navigation, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) override {
    return keep(on_frame_navigation, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return keep(on_new_window, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h,
                                               EventRegistrationToken* t) override {
    return keep(on_content_loading, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* t) override {
    return keep(on_process_failed, h, t);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* t) override {
    return keep(on_message, h, t);
  }

  // Made with the view, so each view has one settings object of its own.
  Com<FakeSettings> settings = make<FakeSettings>();
  std::vector<std::string> navigated;
  std::vector<std::string> scripts_run;
  std::vector<std::string> document_scripts;
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  int reloads = 0;
  // S_OK lets ExecuteScript succeed. Any failing code is returned as it is.
  HRESULT script_answer = S_OK;
  // These slots stay empty until the page host registers a handler. A test raises an event by
  // calling Invoke on the slot.
  Com<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  Com<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  Com<ICoreWebView2NavigationStartingEventHandler> on_frame_navigation;
  Com<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  Com<ICoreWebView2ContentLoadingEventHandler> on_content_loading;
  Com<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
  Com<ICoreWebView2WebMessageReceivedEventHandler> on_message;
};

class FakeController final : public Unknown<StubController3> {
 public:
  // Answers to Controller and Controller2 through Unknown, and to Controller3 through the
  // QueryInterface below.
  explicit FakeController(Com<FakeView> v)
      : Unknown(IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2), view(std::move(v)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_ICoreWebView2Controller3)) {
      *out = static_cast<ICoreWebView2Controller3*>(this);
      AddRef();
      return S_OK;
    }
    return Unknown::QueryInterface(iid, out);
  }

  // Hands out the view it was built with, with a reference added.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    *out = view.get();
    view->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    // Every rectangle is kept, so the last one is the current bounds.
    bounds.push_back(r);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL on) override {
    visible = on;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    background.push_back(c);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    // Each reason is kept, one entry per MoveFocus call.
    focus.push_back(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Counts calls, so a test can see whether Close was called more than once.
    ++closed;
    return S_OK;
  }
  // As the runtime documents it: the scale is the monitor's and the user's text size together,
  // followed by the web view itself until told not to.
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* out) override {
    *out = scale;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double value) override {
    // Only stores the value. It does not change detects_scale.
    scale = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL on) override {
    detects_scale = on;
    return S_OK;
  }

  Com<FakeView> view;
  std::vector<RECT> bounds;
  // -1 means put_IsVisible was never called, which keeps it apart from FALSE (0) and TRUE (1).
  int visible = -1;
  std::vector<COREWEBVIEW2_COLOR> background;
  std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focus;
  int moves = 0;
  int closed = 0;
  double scale = 1.25;  // 96 DPI with the text size at 125 %
  // TRUE until the page host turns detection off.
  BOOL detects_scale = TRUE;
};

// The arguments of one SendMouseInput call.
struct MouseInput {
  COREWEBVIEW2_MOUSE_EVENT_KIND kind;
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys;
  UINT32 data;
  POINT point;
};

class FakeComposition final : public Unknown<StubCompositionController> {
 public:
  FakeComposition() : Unknown(IID_ICoreWebView2CompositionController) {}
  HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND kind,
                                           COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS keys, UINT32 data,
                                           POINT point) override {
    // One record per call, in the order sent.
    mouse.push_back({kind, keys, data, point});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* out) override {
    *out = cursor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* h,
                                              EventRegistrationToken* t) override {
    return keep(on_cursor, h, t);
  }

  std::vector<MouseInput> mouse;
  HCURSOR cursor = nullptr;
  Com<ICoreWebView2CursorChangedEventHandler> on_cursor;
};

// A response as the environment makes it: what the page host answered a request with.
class FakeResponse final : public Unknown<StubWebResourceResponse> {
 public:
  FakeResponse() : Unknown(IID_ICoreWebView2WebResourceResponse) {}
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
  // Keeps a null content stream apart from an empty one: both leave body empty, but only an empty
  // stream sets has_body.
  bool has_body = false;
};

class FakeEnvironment final : public Unknown<StubEnvironment> {
 public:
  FakeEnvironment() : Unknown(IID_ICoreWebView2Environment) {}
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    // The stream is read in 4096-byte chunks until Read fails or yields nothing. A 10000-byte body
    // comes as 4096, 4096 and 1808 bytes, then 0. A failing Read ends the loop with what was read
    // so far.
    auto response = make<FakeResponse>();
    response->status = status;
    response->reason = narrow(reason);
    response->headers = narrow(headers);
    if (content) {
      response->has_body = true;
      char chunk[4096];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
        response->body.append(chunk, got);
    }
    *out = response.get();
    (*out)->AddRef();
    // The reference added above keeps the response alive after the local Com releases its own.
    return S_OK;
  }
};

class FakeRequest final : public Unknown<StubWebResourceRequest> {
 public:
  explicit FakeRequest(std::string u)
      : Unknown(IID_ICoreWebView2WebResourceRequest), uri(std::move(u)) {}
  // Each call hands out a fresh copy of uri, for the caller to free.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
  std::string uri;
};

class FakeResourceArgs final : public Unknown<StubWebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::string uri)
      : Unknown(IID_ICoreWebView2WebResourceRequestedEventArgs),
        request(make<FakeRequest>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = request.get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
    // The response is taken as a FakeResponse, so it must come from FakeEnvironment. Tests read
    // its status and body here afterwards.
    response = Com<FakeResponse>::share(static_cast<FakeResponse*>(r));
    return S_OK;
  }
  Com<FakeRequest> request;
  // Empty until the page host puts a response. A handler that answers nothing leaves it empty.
  Com<FakeResponse> response;
};

class FakeNavigationArgs final : public Unknown<StubNavigationStartingEventArgs> {
 public:
  explicit FakeNavigationArgs(std::string u)
      : Unknown(IID_ICoreWebView2NavigationStartingEventArgs), uri(std::move(u)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return hand_out(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL on) override {
    // The last value put wins, so cancelling and then un-cancelling leaves FALSE.
    cancelled = on;
    return S_OK;
  }
  std::string uri;
  BOOL cancelled = FALSE;
};

class FakeNewWindowArgs final : public Unknown<StubNewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs() : Unknown(IID_ICoreWebView2NewWindowRequestedEventArgs) {}
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL on) override {
    handled = on;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    // Only counts how often a window was given. The view passed in is not kept.
    ++windows_given;
    return S_OK;
  }
  BOOL handled = FALSE;
  int windows_given = 0;
};

class FakeMessageArgs final : public Unknown<StubWebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::string s, std::string j)
      : Unknown(IID_ICoreWebView2WebMessageReceivedEventArgs),
        source(std::move(s)),
        json(std::move(j)) {}
  // Source and JSON are handed out fresh on each call, exactly as the test wrote them.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return hand_out(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return hand_out(json, out);
  }
  std::string source;
  std::string json;
};

class FakeProcessFailedArgs final : public Unknown<StubProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND k)
      : Unknown(IID_ICoreWebView2ProcessFailedEventArgs), kind(k) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

}  // namespace webview2_fakes

// The WebView2 half of the Windows backend: the runtime's environment, found by the official
// loader (so the WebView2 environment variables and policies of the machine apply), and one web
// view per window, hosted as a DirectComposition visual. A windowed web view cannot let the
// desktop show through a transparent page while keeping its clicks; a visual in a window without
// a redirection bitmap can (see the README's Windows section).

#include <windows.h>
#include <dcomp.h>
#include <objbase.h>
#include <shlobj.h>

#include "WebView2.h"

#include <cstdio>
#include <string>
#include <utility>

#include "com.hpp"
#include "page_host.hpp"
#include "web_host.hpp"

namespace shell::win {
namespace webview2 {
namespace {

constexpr const char* kOrigin = "https://app.localhost";

std::string hex(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return code;
}

Error failure(const std::string& what, HRESULT hr) {
  return make_error(Error::Code::platform, what + " (" + hex(hr) + ")");
}

// Runs the thread's messages until `done` holds: the web view answers its asynchronous calls on
// this thread, through its message queue. False when the queue was told to quit meanwhile; the
// quit is put back for the real loop.
template <class Done>
bool pump_until(Done done) {
  MSG msg;
  while (!done()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// The official loader, found at run time and only beside the program (not in the working folder
// or on the path, where another could stand in for it). Without it the program says so and stops
// like any other start-up failure, instead of Windows refusing to start it with a box of its own.
using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);

Result<CreateEnvironment> load_loader() {
  struct Loaded {
    HMODULE module;
    DWORD error;
  };
  // Loaded once, for the life of the process; the error is read before anything can change it.
  static const Loaded loader = [] {
    HMODULE module =
        LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    return Loaded{module, module ? DWORD{0} : GetLastError()};
  }();
  if (!loader.module)
    return make_error(Error::Code::platform,
                      "the WebView2 loader (WebView2Loader.dll) is not beside the program (error " +
                          std::to_string(loader.error) + ")");
  auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
      GetProcAddress(loader.module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create)
    return make_error(Error::Code::platform,
                      "the WebView2 loader beside the program has no "
                      "CreateCoreWebView2EnvironmentWithOptions");
  return create;
}

// %LOCALAPPDATA%\<identifier>: the page's storage, apart from every other program that embeds the
// same web view.
Result<std::wstring> user_data_folder(const Context& context) {
  const std::string& id = context.config.identifier.empty() ? context.package_info.package_name
                                                            : context.config.identifier;
  PWSTR local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  if (FAILED(hr)) {
    CoTaskMemFree(local);
    return failure("no local application data folder", hr);
  }
  std::wstring folder = local;
  CoTaskMemFree(local);
  return folder + L"\\" + wide(id);
}

class Factory final : public WebHostFactory {
 public:
  Result<void> init(const Context& context) override;
  std::string app_origin() const override { return kOrigin; }
  Result<std::unique_ptr<WebHost>> create(const WebHostRequest& request,
                                          WebHostEvents events) override;

 private:
  Result<void> make_environment();
  Result<PageParts> make_parts(HWND window);

  const Context* context_ = nullptr;
  CreateEnvironment create_environment_ = nullptr;
  std::wstring folder_;  // the user-data folder
  Com<ICoreWebView2Environment> environment_;
};

Result<void> Factory::init(const Context& context) {
  context_ = &context;
  // The web view's calls come back on this thread, which must be a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return failure("COM cannot be started on the main thread", com);

  // Set before the environment exists, the web view's own first paint is transparent too instead
  // of a white flash. A value the user set is kept.
  for (const WindowConfig& window : context.config.app.windows) {
    if (window.transparent &&
        GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", nullptr, 0) == 0) {
      SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"00000000");
      break;
    }
  }

  Result<CreateEnvironment> create = load_loader();
  if (!create) return create.error();
  create_environment_ = *create;
  Result<std::wstring> folder = user_data_folder(context);
  if (!folder) return folder.error();
  folder_ = std::move(*folder);
  return make_environment();
}

// The runtime's environment: its browser process and the user-data folder's state. Made at start
// and again when that browser process has ended.
Result<void> Factory::make_environment() {
  environment_ = nullptr;
  bool done = false;
  HRESULT outcome = E_PENDING;
  auto handler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>::
      make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
           [this, &done, &outcome](HRESULT result, ICoreWebView2Environment* environment) {
             outcome = result;
             if (SUCCEEDED(result))
               environment_ = Com<ICoreWebView2Environment>::share(environment);
             done = true;
             return S_OK;
           });
  HRESULT hr = create_environment_(nullptr, folder_.c_str(), nullptr, handler.get());
  if (SUCCEEDED(hr)) {
    if (!pump_until([&done] { return done; }))
      return make_error(Error::Code::loop_gone,
                        "quit while the WebView2 environment was being made");
    hr = outcome;
  }
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
    return make_error(
        Error::Code::platform,
        "the Microsoft Edge WebView2 Runtime is not installed (the WebView2 loader answered " +
            hex(hr) + ")");
  if (FAILED(hr) || !environment_) return failure("the WebView2 environment could not be made", hr);
  return {};
}

Result<std::unique_ptr<WebHost>> Factory::create(const WebHostRequest& request,
                                                 WebHostEvents events) {
  Result<PageParts> parts = make_parts(request.window);
  if (!parts) return parts.error();
  PageSettings settings;
  settings.window = request.window;
  settings.config = request.config;
  settings.origin = kOrigin;
  settings.url = request.url;
  settings.bridge = context_->config.app.withBridge;
  settings.page_scripts = context_->page_scripts;
  settings.program = context_->package_info.package_name;
  settings.remake = [this, window = request.window]() -> Result<PageParts> {
    Result<void> environment = make_environment();
    if (!environment) return environment.error();
    return make_parts(window);
  };
  return attach_page(std::move(*parts), std::move(settings), std::move(events));
}

// A web view for `window`, hosted as the root visual of the window's composition target.
Result<PageParts> Factory::make_parts(HWND window) {
  auto environment3 = environment_.as<ICoreWebView2Environment3>(IID_ICoreWebView2Environment3);
  if (!environment3)
    return failure("the WebView2 Runtime is too old for visual hosting", E_NOINTERFACE);

  // The window's content is one visual tree; the web view draws into its root. The device draws
  // no surfaces of its own, so it needs no rendering device: DCompositionCreateDevice2 is the one
  // documented to take none (DCompositionCreateDevice asks for a DXGI device).
  Com<IDCompositionDevice> device;
  HRESULT hr = DCompositionCreateDevice2(nullptr, __uuidof(IDCompositionDevice),
                                         reinterpret_cast<void**>(device.put()));
  if (FAILED(hr)) return failure("no DirectComposition device", hr);
  Com<IDCompositionTarget> target;
  hr = device->CreateTargetForHwnd(window, TRUE, target.put());
  if (FAILED(hr)) return failure("the window takes no composition target", hr);
  Com<IDCompositionVisual> root;
  hr = device->CreateVisual(root.put());
  if (FAILED(hr)) return failure("no composition visual", hr);
  hr = target->SetRoot(root.get());
  if (FAILED(hr)) return failure("the composition target takes no root", hr);

  bool done = false;
  HRESULT outcome = E_PENDING;
  Com<ICoreWebView2CompositionController> composition;
  auto handler = Handler<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler,
                         HRESULT, ICoreWebView2CompositionController*>::
      make(IID_ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler,
           [&](HRESULT result, ICoreWebView2CompositionController* made) {
             outcome = result;
             if (SUCCEEDED(result))
               composition = Com<ICoreWebView2CompositionController>::share(made);
             done = true;
             return S_OK;
           });
  hr = environment3->CreateCoreWebView2CompositionController(window, handler.get());
  if (SUCCEEDED(hr)) {
    if (!pump_until([&done] { return done; }))
      return make_error(Error::Code::loop_gone, "quit while the web view was being made");
    hr = outcome;
  }
  if (FAILED(hr) || !composition) return failure("the web view could not be made", hr);

  hr = composition->put_RootVisualTarget(root.get());
  if (FAILED(hr)) return failure("the web view takes no visual", hr);
  hr = device->Commit();
  if (FAILED(hr)) return failure("the composition could not be committed", hr);

  PageParts parts;
  parts.environment = environment_;
  parts.composition = composition;
  parts.controller = composition.as<ICoreWebView2Controller>(IID_ICoreWebView2Controller);
  parts.keep = {device.as<IUnknown>(IID_IUnknown), target.as<IUnknown>(IID_IUnknown),
                root.as<IUnknown>(IID_IUnknown)};
  if (!parts.controller) return failure("the web view has no controller", E_NOINTERFACE);
  return parts;
}

}  // namespace
}  // namespace webview2

std::unique_ptr<WebHostFactory> make_web_host_factory() {
  return std::make_unique<webview2::Factory>();
}

}  // namespace shell::win

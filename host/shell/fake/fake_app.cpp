/*
 * Runs an application built on the fake backend on a main thread of its own, and returns to the
 * test only once that application has started. The constructor and that thread share two promises:
 * one carries the built handle and the other the loop's exit code, which the destructor and
 * wait_exit read. The remaining functions build a test context, hidden windows and a command
 * authority.
 */
#include "fake_app.hpp"

#include <stdexcept>

namespace shell::fake {

FakeApp::FakeApp(Builder builder, Context context,
                 const std::function<void(FakeBackend&)>& script) {
  // The backend is created here so `script` can prepare it first; backend_ keeps a raw pointer to
  // it after the unique_ptr moves into the application.
  auto backend = std::make_unique<FakeBackend>();
  backend_ = backend.get();
  if (script) script(*backend_);
  std::promise<std::optional<App>> built;
  std::future<std::optional<App>> ready = built.get_future();
  std::promise<int> exit_code;
  exit_code_ = exit_code.get_future().share();
  // A failed build sets a nullopt handle and an exit code of -1. Otherwise the handle is published
  // before run blocks in the loop.
  main_ = std::thread([builder, context = std::move(context), backend = std::move(backend),
                       built = std::move(built), exit_code = std::move(exit_code)]() mutable {
    Result<Application> application =
        Application::build(builder, std::move(context), std::move(backend));
    if (!application) {
      built.set_value(std::nullopt);
      exit_code.set_value(-1);
      return;
    }
    built.set_value(application->handle());
    exit_code.set_value(application->run());
  });
  // Blocks until the thread has either built the application or failed to.
  app_ = ready.get();
  if (!app_) {
    main_.join();
    throw std::runtime_error("the fake application could not be built");
  }
  if (!backend_->wait_started()) throw std::runtime_error("the fake application did not start");
}

FakeApp::~FakeApp() {
  // Asks the loop to end only while no exit code is ready, so a loop that has already finished is
  // not sent exit(0).
  if (exit_code_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) app_->exit(0);
  main_.join();
}

std::optional<int> FakeApp::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  // exit_code_ is a shared_future, so each call gets the same code again.
  return exit_code_.get();
}

WindowConfig test_window(const std::string& label) {
  WindowConfig w;
  w.label = label;
  w.url = "index.html?desktop=1";
  w.visible = false;
  return w;
}

Context test_context(std::vector<WindowConfig> windows, Authority authority) {
  Context context{Config{},     PackageInfo{},        std::nullopt, std::nullopt,
                  std::nullopt, std::move(authority), nullptr,      {}};
  context.config.productName = "test";
  context.config.version = "0.1.0";
  context.config.identifier = "test.shell";
  context.config.app.windows = std::move(windows);
  context.package_info.name = "test";
  return context;
}

Authority allow_commands(const std::vector<std::string>& keys, const std::string& window_pattern) {
  Resolved resolved;
  for (const std::string& key : keys) {
    ResolvedCommand entry;
    entry.windows.push_back(Pattern::compile(window_pattern));
    entry.context = ExecutionContext::local();
    // A key given twice keeps a single entry with the same pattern.
    resolved.allowed[key] = {entry};
  }
  return Authority({}, std::move(resolved));
}

}  // namespace shell::fake

#pragma once

// An application on the fake backend, running on a main thread of its own, for tests that act on
// it from the test's thread as the system, the user or another thread of the program would.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_backend.hpp"
#include "shell/app.hpp"
#include "shell/context.hpp"

namespace shell::fake {

class FakeApp {
 public:
  // Builds the application on a new main thread and runs it there; returns once the start-up
  // (windows, then the setup step) is done. `script` prepares the backend before anything runs.
  FakeApp(Builder builder, Context context, const std::function<void(FakeBackend&)>& script = {});
  // Ends the application if it still runs, and joins its main thread.
  ~FakeApp();
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  FakeBackend& backend() { return *backend_; }
  App app() const { return *app_; }
  // The exit code, once the loop has ended; nothing on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s);

 private:
  FakeBackend* backend_;
  std::optional<App> app_;
  std::shared_future<int> exit_code_;
  std::thread main_;
};

// A record for shell tests: the given windows (hidden, as the program's), the given authority,
// no page files and no icon.
Context test_context(std::vector<WindowConfig> windows, Authority authority = Authority({}, {}));
WindowConfig test_window(const std::string& label);
// An authority that allows exactly `keys` for windows matching `window_pattern`, local pages only.
Authority allow_commands(const std::vector<std::string>& keys, const std::string& window_pattern);

}  // namespace shell::fake

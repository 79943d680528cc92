// The fake backend as the platform of a whole program (the fake build of the host), scripted
// through the environment so that tests can run the program as a child process:
//   MIRELO_FAKE_FAIL  comma-separated hook names that fail ("init", "create_window", "create_tray")
//   MIRELO_FAKE_TRACE when set, every hook call is written to standard output as it is made
//                     (see trace_ops), so a test sees how far start-up came before a stop.
//   MIRELO_FAKE_RUN   comma-separated steps of a scripted user, run once start-up is done:
//                     "passes:N" waits until the shell's clock has slept N times, "wait:MS" waits,
//                     "menu:ID" chooses item ID in the first tray icon's menu, "close:LABEL"
//                     gives the window the system's close command.
// Sleeps are real, so the host's relay thread runs at its own pace.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fake_backend.hpp"

namespace shell {

namespace {

std::vector<std::string> split(const char* text) {
  std::vector<std::string> parts;
  if (!text) return parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

void run_step(fake::FakeBackend& backend, const std::string& step) {
  const std::size_t colon = step.find(':');
  const std::string verb = step.substr(0, colon);
  const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
  if (verb == "passes") {
    const std::size_t n = std::stoul(arg);
    while (backend.clock().sleeps().size() < n)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } else if (verb == "wait") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(arg)));
  } else if (verb == "menu") {
    const auto trays = backend.trays();
    if (!trays.empty()) backend.choose_menu_item(trays.front().request.id, arg);
  } else if (verb == "close") {
    backend.request_close(arg);
  }
}

}  // namespace

std::unique_ptr<Backend> make_platform_backend() {
  auto backend = std::make_unique<fake::FakeBackend>(fake::Clock::Mode::real);
  for (const std::string& hook : split(std::getenv("MIRELO_FAKE_FAIL"))) backend->fail(hook);
  if (std::getenv("MIRELO_FAKE_TRACE")) fake::trace_ops(*backend);
  std::vector<std::string> steps = split(std::getenv("MIRELO_FAKE_RUN"));
  if (!steps.empty()) {
    backend->drive([steps](fake::FakeBackend& b) {
      for (const std::string& step : steps) run_step(b, step);
    });
  }
  return backend;
}

}  // namespace shell

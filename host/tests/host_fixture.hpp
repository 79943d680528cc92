#pragma once

// The host itself (its record, command handler and setup step) on the fake backend.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "context.hpp"
#include "fake_app.hpp"
#include "setup.hpp"

namespace host_test {

inline shell::Builder host_builder() {
  shell::Builder builder;
  builder.invoke_handler(&mirelo::handle_command);
  builder.setup(&mirelo::setup);
  return builder;
}

inline shell::Context host_context() { return mirelo::build_context(mirelo::page_files()); }

// A window fitting op as "name args", for comparing sequences.
inline std::vector<std::string> op_texts(const std::vector<shell::fake::Op>& ops) {
  std::vector<std::string> texts;
  for (const shell::fake::Op& op : ops) texts.push_back(op.args.empty() ? op.name : op.name + " " + op.args);
  return texts;
}

// The hook calls a child traced to its standard output (shell::fake::trace_ops), one line each;
// with `names_only`, just the hooks' names.
inline std::vector<std::string> traced(const std::string& output, bool names_only = true) {
  std::vector<std::string> calls;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) calls.push_back(names_only ? line.substr(0, line.find(' ')) : line);
  return calls;
}

// Lets this process map at most `headroom` bytes more than it has mapped now: far too little for
// a thread's stack of 8 MiB, so the system refuses the next thread (for start-up stops of a
// forked child).
inline void limit_address_space(std::size_t headroom = 2u << 20) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit rl{limit, limit};
  setrlimit(RLIMIT_AS, &rl);
}

class HostTest : public ::testing::Test {
 protected:
  // Starts the host: the record, the window "cat", the setup step; the relay thread is then
  // asleep in its first 30 ms and moves only when the test steps the clock.
  void start(const std::function<void(shell::fake::FakeBackend&)>& script = {}) {
    host_ = std::make_unique<shell::fake::FakeApp>(host_builder(), host_context(), script);
    ASSERT_TRUE(fake().clock().wait_for_sleeper());
  }
  shell::fake::FakeBackend& fake() { return host_->backend(); }
  shell::App app() { return host_->app(); }
  shell::Window cat() { return *app().get_webview_window("cat"); }
  shell::fake::FakePage& page() { return fake().page("cat"); }
  std::optional<int> wait_exit() { return host_->wait_exit(); }

 private:
  std::unique_ptr<shell::fake::FakeApp> host_;
};

}  // namespace host_test

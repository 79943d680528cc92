#pragma once

// The host itself (its record, command handler and setup step) on the fake backend.

#include <gtest/gtest.h>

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
  for (const shell::fake::Op& op : ops)
    texts.push_back(op.args.empty() ? op.name : op.name + " " + op.args);
  return texts;
}

// The hook calls a child traced to its standard output (shell::fake::trace_ops), one line each;
// with `names_only`, just the hooks' names.
inline std::vector<std::string> traced(const std::string& output, bool names_only = true) {
  std::vector<std::string> calls;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    calls.push_back(names_only ? line.substr(0, line.find(' ')) : line);
  return calls;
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

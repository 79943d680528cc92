// The whole program as a child process: its exit codes and the one line of each start-up stop.
// The program is the host built on the fake backend, scripted through its environment.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "child_process.hpp"
#include "host_fixture.hpp"
#include "main_start.hpp"

namespace {

using shell::fake::ChildResult;

ChildResult run_program(std::vector<std::string> env, std::vector<std::string> args = {}) {
  args.insert(args.begin(), MIRELO_FAKE_PROGRAM);
  return shell::fake::run_program(MIRELO_FAKE_PROGRAM, args, env);
}

// What a run did, as its trace shows it, leaving out the relay thread's passes (their number
// depends on timing).
std::vector<std::string> without_passes(const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    if (call != "cursor_position" && call != "inner_position" && call != "scale_factor")
      kept.push_back(call);
  }
  return kept;
}

TEST(Program, QuitOrTheWindowsCloseCommandEndsWithZeroWhateverTheArguments) {
  struct Case {
    const char* run;
    std::vector<std::string> args;
  } cases[] = {
      {"MIRELO_FAKE_RUN=menu:quit", {}},
      {"MIRELO_FAKE_RUN=menu:quit",
       {"--help", "feed", "-v"}},  // ignored: the same window, tray and end
      {"MIRELO_FAKE_RUN=close:cat", {}},
  };
  std::vector<std::string> reference;
  for (const Case& c : cases) {
    ChildResult r = run_program({c.run, "MIRELO_FAKE_TRACE=1"}, c.args);
    EXPECT_EQ(r.signal, 0) << c.run;
    EXPECT_EQ(r.exit_code, 0) << c.run;
    EXPECT_EQ(r.error_output, "") << c.run;
    const std::vector<std::string> calls =
        without_passes(host_test::traced(r.output, /*names_only=*/false));
    ASSERT_GE(calls.size(), 2u) << c.run;
    // The loop ends, then the icon and the window are taken away before the process ends.
    EXPECT_EQ(calls[calls.size() - 2], "quit 0") << c.run;
    EXPECT_EQ(calls.back(), "shutdown") << c.run;
    if (reference.empty()) reference = calls;
    EXPECT_EQ(calls, reference) << c.run;
  }
}

TEST(Program, QuittingWhileTheRelayThreadRunsEndsCleanlyEveryTime) {
  // The relay thread is mid-pass (asking the main thread, sleeping) when the process ends.
  for (const char* run :
       {"MIRELO_FAKE_RUN=passes:3,menu:quit", "MIRELO_FAKE_RUN=passes:1,wait:7,menu:quit",
        "MIRELO_FAKE_RUN=passes:5,wait:13,menu:quit",
        "MIRELO_FAKE_RUN=passes:2,wait:29,menu:quit"}) {
    for (int i = 0; i < 5; ++i) {
      ChildResult r = run_program({run});
      ASSERT_EQ(r.signal, 0) << run;
      ASSERT_EQ(r.exit_code, 0) << run;
      ASSERT_EQ(r.error_output, "") << run;
    }
  }
}

TEST(Program, EveryStartUpStopWritesOneLineAndExitsWith101) {
  struct Case {
    const char* fail;
    const char* line;
    std::vector<std::string> calls;  // the hooks called before the stop
  } cases[] = {
      // The application could not be built: no window, nothing of the setup step.
      {"MIRELO_FAKE_FAIL=init", "mirelo: the fake refused init\n", {"init"}},
      {"MIRELO_FAKE_FAIL=create_window",
       "failed to create window `cat`: the fake refused create_window\n",
       {"init", "create_window"}},
      {"MIRELO_FAKE_FAIL=create_tray",
       "failed to set up the application: the fake refused create_tray\n",
       {"init", "create_window", "primary_monitor", "set_position", "set_size",
        "set_ignore_cursor_events", "set_visible_on_all_workspaces", "show", "create_tray"}},
  };
  for (const Case& c : cases) {
    ChildResult r = run_program({c.fail, "MIRELO_FAKE_TRACE=1", "MIRELO_FAKE_RUN=menu:quit"});
    EXPECT_EQ(r.signal, 0) << c.fail;
    EXPECT_EQ(r.exit_code, 101) << c.fail;
    EXPECT_EQ(r.error_output, c.line) << c.fail;
    EXPECT_EQ(host_test::traced(r.output), c.calls) << c.fail;
  }
}

}  // namespace

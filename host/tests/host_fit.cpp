// Fitting the window to a monitor's work area.

#include "fit.hpp"
#include "host_fixture.hpp"

namespace {

using namespace host_test;
using shell::fake::monitor;
using Position = shell::PhysicalPosition<std::int32_t>;

// Each test starts the host. The fits then run against monitors the test sets on the fake backend,
// and each checks the resulting window position, size and recorded operations.
class Fit : public HostTest {
 protected:
  void SetUp() override { start(); }

  // Fits from another thread than the main one (as the relay thread does), then waits until the
  // posted changes have run.
  void refit_from_elsewhere() {
    mirelo::refit_window(cat());
    ASSERT_TRUE(fake().barrier());
  }
};

// In each case the expected position and size are the fifth to eighth numbers given to monitor().
// For example, the left taskbar case starts the work area at x 62 and width 1858, giving position
// 62,0 and size 1858x1080. The scale factor changes nothing.
TEST_F(Fit, TheWindowCoversThePrimaryWorkAreaWhereverTheTaskbarIs) {
  struct Case {
    const char* where;
    shell::Monitor monitor;
    Position position;
    shell::PhysicalSize size;
  } cases[] = {
      {"taskbar at the bottom", monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040), {0, 0}, {1920, 1040}},
      {"taskbar on the left", monitor(0, 0, 1920, 1080, 62, 0, 1858, 1080), {62, 0}, {1858, 1080}},
      {"taskbar at the top", monitor(0, 0, 1920, 1080, 0, 48, 1920, 1032), {0, 48}, {1920, 1032}},
      // 150 %: a 72 px taskbar at 1920 x 1080 leaves 1920 x 1008, nothing scaled.
      {"150 %", monitor(0, 0, 1920, 1080, 0, 0, 1920, 1008, 1.5), {0, 0}, {1920, 1008}},
  };
  for (const Case& c : cases) {
    fake().set_monitors({c.monitor}, 0);
    fake().clear_ops();
    refit_from_elsewhere();
    const shell::fake::FakeWindow w = *fake().window("cat");
    EXPECT_EQ(w.position, c.position) << c.where;
    EXPECT_EQ(w.size, c.size) << c.where;
    const std::string pos = std::to_string(c.position.x) + "," + std::to_string(c.position.y);
    const std::string size = std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    // When the primary monitor answers, current_monitor is never queried, and the window is moved
    // before it is resized.
    EXPECT_EQ(
        op_texts(fake().ops()),
        (std::vector<std::string>{"primary_monitor", "set_position " + pos, "set_size " + size}))
        << c.where;
    // The fit was started off the main thread, yet every operation ran on the main thread.
    for (const auto& op : fake().ops()) EXPECT_TRUE(op.on_main) << op.name;
  }
}

// The window's current monitor and the pointer both lie on the second monitor. Neither counts, and
// current_monitor is not even queried.
TEST_F(Fit, ThePrimaryMonitorWinsOverTheOneTheWindowIsOn) {
  fake().set_monitors({monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040),
                       monitor(1920, 0, 2560, 1440, 1920, 0, 2560, 1400)},
                      /*primary=*/0, /*current=*/1);
  fake().set_pointer(2500, 700);  // on the second monitor too
  refit_from_elsewhere();
  EXPECT_EQ(fake().window("cat")->position, (Position{0, 0}));
  EXPECT_EQ(fake().window("cat")->size, (shell::PhysicalSize{1920, 1040}));
  EXPECT_TRUE(fake().ops("current_monitor").empty());
}

TEST_F(Fit, WithoutAnAnswerForThePrimaryTheCurrentMonitorServes) {
  const shell::Monitor left = monitor(-1280, 0, 1280, 1024, -1280, 0, 1280, 984);
  const shell::Monitor main = monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040);
  for (bool query_fails : {false, true}) {
    // The primary gives no answer in two ways: none is set, or the query fails. Both fall back to
    // the current monitor at index 1. Its negative x passes through unchanged as "set_position
    // -1280,0".
    fake().set_monitors({main, left}, query_fails ? std::optional<std::size_t>(0) : std::nullopt,
                        1);
    if (query_fails) fake().fail("primary_monitor");
    fake().clear_ops();
    refit_from_elsewhere();
    EXPECT_EQ(op_texts(fake().ops()),
              (std::vector<std::string>{"primary_monitor", "current_monitor",
                                        "set_position -1280,0", "set_size 1280x984"}));
    // The query is restored so the next iteration starts from a working primary query.
    fake().succeed("primary_monitor");
  }
}

TEST_F(Fit, WithNoMonitorAtAllTheWindowStaysAsItWas) {
  // The first fit sets 1920x1040. Then, with no monitors at all, three variants run: no answers,
  // primary refused, and both refused. None of them moves or resizes the window.
  fake().set_monitors({monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040)}, 0);
  refit_from_elsewhere();
  for (int variant = 0; variant < 3; ++variant) {
    fake().set_monitors({}, std::nullopt, std::nullopt);
    if (variant >= 1) fake().fail("primary_monitor");
    if (variant == 2) fake().fail("current_monitor");
    fake().clear_ops();
    refit_from_elsewhere();
    EXPECT_TRUE(fake().ops("set_position").empty()) << variant;
    EXPECT_TRUE(fake().ops("set_size").empty()) << variant;
    EXPECT_EQ(fake().window("cat")->size, (shell::PhysicalSize{1920, 1040})) << variant;
  }
}

TEST_F(Fit, ARefusedMoveStillResizesAndARefusedResizeKeepsTheMove) {
  struct Step {
    const char* refused;  // the change the system refuses this time
    shell::Monitor monitor;
    Position position;
    shell::PhysicalSize size;
  } steps[] = {
      {nullptr, monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040), {0, 0}, {1920, 1040}},
      {"set_position", monitor(0, 0, 1920, 1080, 0, 40, 1920, 1000), {0, 0}, {1920, 1000}},
      {"set_size", monitor(0, 0, 1920, 1080, 100, 0, 1820, 1080), {100, 0}, {1920, 1000}},
  };
  // From another thread a change returns once posted; on the main thread its refusal is what it
  // returns, and the fit must go on all the same.
  for (bool on_main : {false, true}) {
    for (const Step& step : steps) {
      if (step.refused) fake().fail(step.refused);
      fake().set_monitors({step.monitor}, 0);
      if (on_main) {
        ASSERT_TRUE(fake().run_on_main([&] { mirelo::refit_window(cat()); }));
      } else {
        refit_from_elsewhere();
      }
      const char* what = step.refused ? step.refused : "nothing refused";
      EXPECT_EQ(fake().window("cat")->position, step.position)
          << what << (on_main ? " on the main thread" : "");
      EXPECT_EQ(fake().window("cat")->size, step.size)
          << what << (on_main ? " on the main thread" : "");
      // The refused change is restored, so in the next step only that step's own refusal applies.
      if (step.refused) fake().succeed(step.refused);
    }
  }
}

// A window already at the fitted place and size still gets the monitor query and both changes.
// Nothing is skipped as unchanged.
TEST_F(Fit, AWindowThatFitsAlreadyGetsBothChangesAgain) {
  fake().set_monitors({monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040)}, 0);
  refit_from_elsewhere();
  fake().clear_ops();
  ASSERT_TRUE(fake().run_on_main([&] { mirelo::refit_window(cat()); }));  // on the main thread too
  EXPECT_EQ(op_texts(fake().ops()), (std::vector<std::string>{"primary_monitor", "set_position 0,0",
                                                              "set_size 1920x1040"}));
}

}  // namespace

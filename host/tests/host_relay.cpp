// The pointer relay thread, stepped pass by pass on the fake clock.

#include <cmath>
#include <limits>

#include "host_fixture.hpp"
#include "relay.hpp"

namespace {

using namespace host_test;
using shell::fake::monitor;
using namespace std::chrono_literals;

class Relay : public HostTest {
 protected:
  void SetUp() override {
    start([](shell::fake::FakeBackend& b) {
      b.set_monitors({monitor(0, 0, 1920, 1080, 0, 0, 1920, 1008, 1.5)}, 0);
      b.set_scale_factor(1.5);
    });
    ASSERT_TRUE(page().listen("cursor").resolved);
  }

  // Lets the relay thread run `passes` passes and waits until what they sent has arrived.
  void step(unsigned passes = 1) {
    ASSERT_TRUE(fake().clock().step(passes));
    ASSERT_TRUE(fake().barrier());
  }

  std::vector<std::string> payloads() {
    std::vector<std::string> texts;
    for (const auto& d : page().deliveries("cursor")) texts.push_back(d.payload);
    return texts;
  }
};

TEST_F(Relay, SleepsThirtyMillisecondsBeforeEachPass) {
  // Started by setup and asleep: no pass has read anything yet.
  EXPECT_TRUE(fake().ops("cursor_position").empty());
  step(3);
  const auto sleeps = fake().clock().sleeps();
  ASSERT_EQ(sleeps.size(), 4u);
  for (auto d : sleeps) EXPECT_EQ(d, 30ms);
  EXPECT_EQ(fake().ops("cursor_position").size(), 3u);
}

TEST_F(Relay, ThePointerArrivesInWindowRelativeLogicalPixels) {
  struct Case {
    double x, y;
    const char* payload;
  } cases[] = {
      {300, 450, R"({"x":200.0,"y":300.0})"},
      {301, 451, R"({"x":200.66666666666666,"y":300.6666666666667})"},
      {-150, 30, R"({"x":-100.0,"y":20.0})"},  // on a monitor left of the window
      {600, 1070,
       R"({"x":400.0,"y":713.3333333333334})"},  // on the taskbar, below the window's 672
      {0, 0, R"({"x":0.0,"y":0.0})"},
      {300.75, 450.3, R"({"x":200.5,"y":300.2})"},  // the pointer's own fraction is kept
  };
  for (const Case& c : cases) {
    page().clear_deliveries();
    fake().set_pointer(c.x, c.y);
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{c.payload}) << c.x << "," << c.y;
  }
}

TEST_F(Relay, TheFirstAnsweredPassSendsEvenAtTheWindowsCornerAndMinusZeroEqualsZero) {
  // Nothing was sent before, not even (0, 0): the first answered pass always sends.
  fake().set_pointer(-0.0, 0);
  step();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"x":-0.0,"y":0.0})"});
  fake().set_pointer(0, 0);  // 0.0 equals -0.0: no change
  step();
  EXPECT_EQ(payloads().size(), 1u);
}

TEST_F(Relay, TheWindowsContentOriginIsSubtractedNotItsFrames) {
  fake().set_scale_factor(1.0);
  struct Case {
    shell::PhysicalPosition<std::int32_t> corner, content_offset;
    double x, y;
    const char* payload;
  } cases[] = {
      {{100, -20}, {0, 0}, 150, 0, R"({"x":50.0,"y":20.0})"},
      // A frame at (0, 32) with the content at (32, 64), as a window manager framing even an
      // undecorated window places them.
      {{0, 32}, {32, 32}, 345, 445, R"({"x":313.0,"y":381.0})"},
      {{-10, 0}, {4, 24}, 0, 0, R"({"x":6.0,"y":-24.0})"},
  };
  for (const Case& c : cases) {
    page().clear_deliveries();
    fake().set_window_position("cat", c.corner);
    fake().set_window_frame("cat", c.content_offset);
    fake().set_pointer(c.x, c.y);
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{c.payload}) << c.x << "," << c.y;
  }
}

TEST_F(Relay, APointerAtRestIsSentOnce) {
  fake().set_pointer(300, 450);
  step(10);
  EXPECT_EQ(payloads().size(), 1u);
  // Every pass still asked all three questions.
  EXPECT_EQ(fake().ops("cursor_position").size(), 10u);
  EXPECT_EQ(fake().ops("inner_position").size(), 10u);
  EXPECT_EQ(fake().ops("scale_factor").size(), 10u);
}

TEST_F(Relay, OnePhysicalPixelAtOneHundredTwentyFivePercentIsPointEight) {
  fake().set_scale_factor(1.25);
  fake().set_pointer(1, 0);
  step();
  fake().set_pointer(2, 0);
  step();
  EXPECT_EQ(payloads(), (std::vector<std::string>{R"({"x":0.8,"y":0.0})", R"({"x":1.6,"y":0.0})"}));
}

TEST_F(Relay, AFailedQueryEndsThePassButTheOtherTwoAreStillAsked) {
  fake().set_pointer(300, 450);
  for (const char* query : {"cursor_position", "inner_position", "scale_factor"}) {
    fake().fail(query);
    fake().clear_ops();
    step();
    EXPECT_EQ(op_texts(fake().ops()),
              (std::vector<std::string>{"cursor_position", "inner_position", "scale_factor"}))
        << query;
    for (const auto& op : fake().ops()) EXPECT_TRUE(op.on_main) << op.name;
    EXPECT_TRUE(payloads().empty()) << query;
    fake().succeed(query);
  }
  // The last position was never set, so the first answered pass sends.
  step();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"x":200.0,"y":300.0})"});
}

TEST_F(Relay, APositionWhoseEventFailedIsNotSentAgainUntilThePointerMoves) {
  fake().set_pointer(300, 450);
  fake().fail("eval");
  step();
  fake().succeed("eval");
  step(3);
  EXPECT_TRUE(payloads().empty());
  fake().set_pointer(303, 450);
  step();
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"x":202.0,"y":300.0})"});
}

TEST_F(Relay, AZeroScaleFactorSendsNullsAndANaNPositionSendsEveryPass) {
  fake().set_scale_factor(0.0);
  fake().set_pointer(300, 450);  // 300 / 0 is an infinity: equal to itself, so sent once
  step(3);
  EXPECT_EQ(payloads(), std::vector<std::string>{R"({"x":null,"y":null})"});
  page().clear_deliveries();
  fake().set_pointer(0, 0);  // 0 / 0 is NaN: equal to nothing, so sent on every pass
  step(3);
  EXPECT_EQ(payloads(), std::vector<std::string>(3, R"({"x":null,"y":null})"));
}

TEST_F(Relay, EveryHundredthPassRefitsFirstAndNoOtherDoes) {
  fake().clear_ops();
  step(300);
  std::vector<std::size_t> refit_in_pass;  // the pass during which each refit ran
  std::size_t passes_begun = 0;
  const auto ops = fake().ops();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].name == "cursor_position") ++passes_begun;
    if (ops[i].name == "primary_monitor") {
      refit_in_pass.push_back(passes_begun + 1);
      // ... before that pass reads the pointer, and as a whole fit.
      ASSERT_LT(i + 3, ops.size());
      EXPECT_EQ(ops[i + 1].name, "set_position");
      EXPECT_EQ(ops[i + 2].name, "set_size");
      EXPECT_EQ(ops[i + 3].name, "cursor_position");
    }
  }
  EXPECT_EQ(refit_in_pass, (std::vector<std::size_t>{100, 200, 300}));
}

TEST_F(Relay, AMovedTaskbarIsFollowedOnTheHundredthPass) {
  using Position = shell::PhysicalPosition<std::int32_t>;
  fake().set_monitors({monitor(0, 0, 1920, 1080, 0, 72, 1920, 1008, 1.5)}, 0);  // now at the top
  step(99);
  EXPECT_EQ(fake().window("cat")->position, (Position{0, 0}));
  step();
  EXPECT_EQ(fake().window("cat")->position, (Position{0, 72}));
  EXPECT_EQ(fake().window("cat")->size, (shell::PhysicalSize{1920, 1008}));
}

TEST_F(Relay, ThePassCounterWrapsAndThePassAfterTheLastNumberRefits) {
  mirelo::RelayState state;
  state.pass = std::numeric_limits<std::uint32_t>::max();  // 4294967295, not a multiple of 100
  state.last_x = 1;
  state.last_y = 1;
  fake().clear_ops();
  mirelo::relay_pass(cat(), state);  // from this thread, as the relay thread does
  ASSERT_TRUE(fake().barrier());
  EXPECT_EQ(state.pass, 0u);
  EXPECT_EQ(fake().ops("primary_monitor").size(), 1u);

  state.pass = 98;
  fake().clear_ops();
  mirelo::relay_pass(cat(), state);
  ASSERT_TRUE(fake().barrier());
  EXPECT_EQ(state.pass, 99u);
  EXPECT_TRUE(fake().ops("primary_monitor").empty());
}

TEST_F(Relay, EventsBeforeThePageListensAreLost) {
  page().navigate("fake://localhost/index.html?desktop=1");  // a fresh page, not listening yet
  fake().set_pointer(300, 450);
  step();
  ASSERT_TRUE(page().listen("cursor").resolved);
  step(2);
  EXPECT_TRUE(payloads().empty());
  fake().set_pointer(301, 450);
  step();
  EXPECT_EQ(payloads().size(), 1u);
}

TEST_F(Relay, AfterTheWindowIsGoneEveryPassEndsWithoutEffect) {
  fake().set_pointer(300, 450);
  ASSERT_TRUE(fake().destroy_window("cat"));
  fake().clear_ops();
  step(200);  // including two refits
  EXPECT_TRUE(payloads().empty());
  EXPECT_EQ(fake().ops("cursor_position").size(), 200u);
  EXPECT_TRUE(fake().ops("inner_position").empty());  // the shell answers for a vanished window
  EXPECT_TRUE(fake().ops("set_position").empty());
}

}  // namespace

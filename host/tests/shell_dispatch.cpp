// Window operations and the main thread: inline there, posted from elsewhere (queries wait,
// changes do not), in order; what happens once the loop or the window is gone; start-up order.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fake_app.hpp"

namespace {

using namespace shell;
using namespace shell::fake;
using namespace std::chrono_literals;
using Position = PhysicalPosition<std::int32_t>;

class Dispatch : public ::testing::Test {
 protected:
  FakeApp app{Builder(), test_context({test_window("cat")})};
  FakeBackend& fake = app.backend();
  Window cat = *app.app().get_webview_window("cat");

  // Holds the main thread inside a task until `release` is fulfilled.
  std::thread hold_main(std::shared_future<void> release) {
    std::promise<void> entered;
    std::future<void> inside = entered.get_future();
    std::thread holder([this, release, entered = std::move(entered)]() mutable {
      fake.run_on_main(
          [&] {
            entered.set_value();
            release.wait();
          },
          10s);
    });
    inside.wait();
    return holder;
  }
};

TEST_F(Dispatch, OnTheMainThreadOperationsRunInlineBeforeTheCallReturns) {
  fake.clear_ops();
  ASSERT_TRUE(fake.run_on_main([&] {
    ASSERT_TRUE(cat.set_position({5, 6}));
    // Applied already: nothing was queued behind the task that is running now.
    EXPECT_EQ(fake.window("cat")->position, (Position{5, 6}));
    EXPECT_EQ(fake.pending(), 0u);
    Result<Position> at = cat.outer_position();
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (Position{5, 6}));
  }));
  const auto ops = fake.ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].name, "set_position");
  EXPECT_EQ(ops[1].name, "outer_position");
  for (const Op& op : ops) EXPECT_TRUE(op.on_main);
}

TEST_F(Dispatch, FromAnotherThreadChangesReturnOncePostedAndQueriesWaitForTheAnswer) {
  fake.clear_ops();
  std::promise<void> release;
  std::thread holder = hold_main(release.get_future().share());

  // The main thread is busy: the change is only posted, yet the call has returned.
  ASSERT_TRUE(cat.set_position({7, 8}));
  EXPECT_TRUE(fake.ops("set_position").empty());
  EXPECT_EQ(fake.pending(), 1u);

  auto query = std::async(std::launch::async, [&] { return cat.outer_position(); });
  EXPECT_EQ(query.wait_for(100ms), std::future_status::timeout);  // waits for the main thread

  release.set_value();
  Result<Position> at = query.get();
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (Position{7, 8}));  // the change posted first ran first
  holder.join();

  const auto ops = fake.ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].name, "set_position");
  EXPECT_EQ(ops[1].name, "outer_position");
  for (const Op& op : ops) {
    EXPECT_TRUE(op.on_main);
    EXPECT_NE(op.thread, std::this_thread::get_id());
  }
}

TEST_F(Dispatch, PostedOperationsRunInTheOrderPosted) {
  fake.clear_ops();
  ASSERT_TRUE(cat.set_position({1, 1}));
  ASSERT_TRUE(cat.set_size({10, 10}));
  ASSERT_TRUE(cat.set_ignore_cursor_events(true));
  ASSERT_TRUE(cat.set_position({2, 2}));
  ASSERT_TRUE(cat.show());
  ASSERT_TRUE(cat.set_focus());
  ASSERT_TRUE(fake.barrier());
  std::vector<std::string> seen;
  for (const Op& op : fake.ops()) seen.push_back(op.name + " " + op.args);
  EXPECT_EQ(seen, (std::vector<std::string>{"set_position 1,1", "set_size 10x10",
                                            "set_ignore_cursor_events true", "set_position 2,2",
                                            "show ", "set_focus "}));
  const FakeWindow w = *fake.window("cat");
  EXPECT_EQ(w.position, (Position{2, 2}));
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focused);
  EXPECT_TRUE(w.ignore_cursor_events);
}

TEST_F(Dispatch, AfterTheLoopHasEndedOperationsFailAndNothingWaits) {
  app.app().exit(4);
  EXPECT_EQ(app.wait_exit(), 4);
  Result<Position> query = cat.outer_position();
  ASSERT_FALSE(query);
  EXPECT_EQ(query.error().code, Error::Code::loop_gone);
  Result<void> change = cat.show();
  ASSERT_FALSE(change);
  EXPECT_EQ(change.error().code, Error::Code::loop_gone);
  EXPECT_FALSE(app.app().cursor_position());
}

TEST_F(Dispatch, AQueryThatTheEndingLoopDropsIsAnsweredWithAnError) {
  const App handle = app.app();
  std::promise<void> entered;
  std::future<void> inside = entered.get_future();
  std::thread holder([&] {
    fake.run_on_main([&] {
      entered.set_value();
      while (fake.pending() == 0)
        std::this_thread::sleep_for(1ms);  // until the query below is queued
      handle.exit(0);
    });
  });
  inside.wait();
  Result<Position> at = cat.outer_position();  // queued behind the task that ends the loop
  holder.join();
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error().code, Error::Code::loop_gone);
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST_F(Dispatch, OperationsOnAVanishedWindowFailWithoutReachingTheSystem) {
  ASSERT_TRUE(fake.destroy_window("cat"));
  fake.clear_ops();
  EXPECT_FALSE(app.app().get_webview_window("cat"));
  Result<Position> at = cat.outer_position();
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error().code, Error::Code::window_gone);
  EXPECT_EQ(at.error().message, "window `cat` no longer exists");
  ASSERT_TRUE(fake.run_on_main([&] {
    Result<void> moved = cat.set_position({1, 1});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, Error::Code::window_gone);
  }));
  EXPECT_TRUE(fake.ops().empty());
}

TEST_F(Dispatch, TheWindowsCloseCommandEndsTheApplicationWithZero) {
  ASSERT_TRUE(fake.request_close("cat"));
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST(Build, APlatformThatCannotBePreparedIsTheBuildsError) {
  auto backend = std::make_unique<FakeBackend>();
  backend->fail("init", "cannot open display");
  Result<Application> built =
      Application::build(Builder(), test_context({test_window("cat")}), std::move(backend));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message, "cannot open display");
}

// What the setup step saw, recorded by a hook that can hold no state of its own.
struct SetupSeen {
  int calls = 0;
  std::thread::id thread;
  bool window_existed = false;
};
SetupSeen g_seen;

Result<void> recording_setup(App& app) {
  ++g_seen.calls;
  g_seen.thread = std::this_thread::get_id();
  g_seen.window_existed = app.get_webview_window("cat").has_value();
  return {};
}

TEST(Start, WindowsFirstThenTheSetupStepOnceOnTheMainThread) {
  g_seen = SetupSeen();
  Builder builder;
  builder.setup(&recording_setup);
  WindowConfig later = test_window("later");
  later.create = false;
  FakeApp app(builder, test_context({test_window("cat"), later}));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_TRUE(g_seen.window_existed);
  const auto created = app.backend().ops("create_window");
  ASSERT_EQ(created.size(), 1u);  // a definition without `create` is left to the app
  EXPECT_EQ(created[0].target, "cat");
  EXPECT_EQ(created[0].args, "fake://localhost/index.html?desktop=1");
  EXPECT_EQ(g_seen.thread, created[0].thread);
  EXPECT_TRUE(created[0].on_main);
  // Created as defined: hidden until someone shows it.
  EXPECT_FALSE(app.backend().window("cat")->visible);
}

}  // namespace

// Threads with a name and a stack size of their own, and a join that reports a failed body.

#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "shell/thread.hpp"

namespace {

// The calling thread's name as the system holds it, and the stack size pthread reports for it.
struct Seen {
  std::string name;
  std::size_t stack = 0;
};

// Reads the current thread's own name and stack size, so a body can report what it was really
// given. If pthread_getattr_np fails, stack stays 0 and the size check below fails.
Seen look_at_this_thread() {
  Seen seen;
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen.stack);
    pthread_attr_destroy(&attr);
  }
  return seen;
}

TEST(Thread, RunsWithTheNameAndStackSizeAskedFor) {
  auto thread = shell::ThreadBuilder()
                    .name("create-context")
                    .stack_size(8 * 1024 * 1024)
                    .spawn(look_at_this_thread);
  ASSERT_TRUE(thread);
  // join is called on an rvalue, so the handle is used up by it. The body's Seen comes back
  // through the Result.
  shell::Result<Seen> seen = std::move(*thread).join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->name, "create-context");
  EXPECT_EQ(seen->stack, 8u * 1024 * 1024);
}

TEST(Thread, ABodyThatThrowsIsAFailedJoinNamingTheError) {
  // The body throws instead of returning, and the exception's text must come back as the join's
  // error message.
  auto thread = shell::ThreadBuilder().spawn(
      []() -> int { throw std::runtime_error("pattern did not compile"); });
  ASSERT_TRUE(thread);
  shell::Result<int> joined = std::move(*thread).join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message, "pattern did not compile");
}

TEST(Thread, TheResultIsMovedOutThroughTheJoin) {
  // A unique_ptr cannot be copied, so this only compiles and passes if the value is moved from the
  // thread to the caller.
  auto thread = shell::ThreadBuilder().spawn([] { return std::make_unique<int>(42); });
  ASSERT_TRUE(thread);
  auto joined = std::move(*thread).join();
  ASSERT_TRUE(joined);
  EXPECT_EQ(**joined, 42);
}

TEST(Thread, AStackTheSystemRefusesIsAnErrorNamingTheSystemsReason) {
  // A one-byte stack is below what the system accepts. Spawning then fails, and errno 22 comes
  // back in this message form.
  auto thread = shell::ThreadBuilder().stack_size(1).spawn([] {});
  ASSERT_FALSE(thread);
  EXPECT_EQ(thread.error().message, "Invalid argument (os error 22)");
}

TEST(Thread, ADetachedThreadRunsOnItsOwn) {
  std::promise<std::string> ran;
  std::future<std::string> name = ran.get_future();
  auto thread = shell::ThreadBuilder().spawn([&ran] { ran.set_value(look_at_this_thread().name); });
  ASSERT_TRUE(thread);
  // After detach the handle is gone. The promise, waited on for at most five seconds, shows the
  // body still ran.
  std::move(*thread).detach();
  ASSERT_EQ(name.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(name.get().empty());  // unnamed threads carry the program's name
}

}  // namespace

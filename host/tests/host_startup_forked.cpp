// The configuration thread, through the start-up code in a forked child (Linux only: Windows has
// no fork, and the thread's name and stack are read through glibc).

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "child_process.hpp"
#include "forked.hpp"
#include "host_fixture.hpp"
#include "main_start.hpp"

namespace {

using shell::fake::ChildResult;

shell::Context failing_record(shell::PageFiles) {
  throw std::runtime_error("version text is not SemVer");
}

shell::Context measured_record(shell::PageFiles files) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::size_t stack = 0;
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  std::printf("%s %zu\n", name, stack);
  std::fflush(stdout);
  return mirelo::build_context(files);
}

TEST(ConfigurationThread, BuildsTheRecordOnANamedThreadWithAnEightMebibyteStack) {
  ChildResult r = shell::fake::run_forked([] {
    // A default stack of another size than the usual 8 MiB, so that only a size asked for gives it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2u << 20);
    pthread_setattr_default_np(&attr);
    setenv("MIRELO_FAKE_RUN", "menu:quit", 1);
    return mirelo::start(&measured_record);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "create-context 8388608\n");
  EXPECT_EQ(r.error_output, "");
}

TEST(ConfigurationThread, AFailedRecordIsOneLineOfFiftyFiveBytes) {
  ChildResult r = shell::fake::run_forked([] {
    setenv("MIRELO_FAKE_TRACE", "1", 1);
    return mirelo::start(&failing_record);
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.error_output, "the generated application context failed to be created\n");
  EXPECT_EQ(r.error_output.size(), 55u);
  EXPECT_EQ(r.output, "");  // not one call of the shell: no window, no tray icon
}

TEST(ConfigurationThread, AThreadTheSystemRefusesStopsStartUp) {
  ChildResult r = shell::fake::run_forked([] {
    setenv("MIRELO_FAKE_TRACE", "1", 1);
    host_test::limit_address_space();
    return mirelo::start(&mirelo::build_context);
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(
      r.error_output,
      "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n");
}

}  // namespace

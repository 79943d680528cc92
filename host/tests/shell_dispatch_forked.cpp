// What ends the process at once, in a forked child (Linux only: Windows has no fork).

#include <gtest/gtest.h>

#include <thread>

#include "child_process.hpp"
#include "fake_app.hpp"

namespace {

using namespace shell;
using namespace shell::fake;

TEST(Exit, ARequestTheLoopCanNoLongerTakeEndsTheProcessAtOnceWithItsCode) {
  ChildResult r = run_forked([] {
    auto application = Application::build(Builder(), test_context({test_window("cat")}),
                                          std::make_unique<FakeBackend>());
    const App app = application->handle();
    std::thread main([&] { application->run(); });
    app.exit(0);
    main.join();
    app.exit(7);  // no loop any more: the process ends here
    return 1;
  });
  EXPECT_EQ(r.exit_code, 7);
}

}  // namespace

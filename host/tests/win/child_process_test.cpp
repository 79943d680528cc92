// The child-process runner that the start-up tests stand on, under wine: a start that fails says
// why (the system's code and the command line), and leaves no handle of this process open.

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "child_process.hpp"

namespace {

// The value the next handle of this process gets: the lowest free slot of its handle table, so
// it moves only while some handle stays open. (Wine counts no handles: GetProcessHandleCount
// gives 0.)
HANDLE next_handle() {
  HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(probe);
  return probe;
}

TEST(ChildProcess, AStartThatFailsNamesTheSystemsCodeAndTheCommandLineAndClosesItsPipes) {
  // The probe must see a handle held open, or an unchanged value would prove nothing.
  const HANDLE before = next_handle();
  HANDLE held = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(next_handle(), before);
  CloseHandle(held);
  ASSERT_EQ(next_handle(), before);

  struct Case {
    std::string program;
    DWORD code;
  } cases[] = {
      {"Z:\\no such folder\\no such program.exe", ERROR_PATH_NOT_FOUND},
      {"C:\\windows\\no such program.exe", ERROR_FILE_NOT_FOUND},
  };
  for (int round = 0; round < 10; ++round) {
    for (const Case& c : cases) {
      try {
        shell::fake::run_program(c.program, {c.program, "one argument", "two"}, {"A=b"});
        ADD_FAILURE() << c.program << " started";
      } catch (const std::runtime_error& e) {
        const std::string said = e.what();
        EXPECT_NE(said.find("CreateProcessW failed"), std::string::npos) << said;
        EXPECT_NE(said.find("(error " + std::to_string(c.code) + ":"), std::string::npos) << said;
        EXPECT_NE(said.find("\"" + c.program + "\" \"one argument\" two"), std::string::npos)
            << said;
      }
    }
  }
  EXPECT_EQ(next_handle(), before);
}

}  // namespace

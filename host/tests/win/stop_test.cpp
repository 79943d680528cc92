// A start-up stop of the windowed program under wine, where its standard error goes nowhere (as
// when Explorer starts it) and where it goes somewhere: the test build of the program with a web
// view that cannot be prepared (MIRELO_STANDIN_FAIL), run with each kind of standard error.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

#include "child_process.hpp"

namespace {

constexpr char kFailure[] = "the WebView2 Runtime is not installed";

// A message box's text: its longest static text (Windows gives it the id 0xFFFF, wine 100).
std::wstring box_text(HWND box) {
  std::wstring longest;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[16] = L"", text[512] = L"";
        GetClassNameW(child, name, 16);
        if (_wcsicmp(name, L"Static") == 0 && GetWindowTextW(child, text, 512) > 0) {
          auto& out = *reinterpret_cast<std::wstring*>(data);
          if (wcslen(text) > out.size()) out = text;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&longest));
  return longest;
}

// The message box a child shows meanwhile: its text is read and its button pressed.
class BoxWatcher {
 public:
  BoxWatcher()
      : thread_([this] {
          while (!done_) {
            if (HWND box = FindWindowW(L"#32770", L"mirelo_standin")) {
              // The box's window comes before its text: read the text once it is there.
              std::wstring text;
              for (int i = 0; i < 60 && text.empty(); ++i) {
                Sleep(50);
                text = box_text(box);
              }
              seen_ += text.empty() ? L"(a box with no text)" : text;
              PostMessageW(box, WM_COMMAND, IDOK, 0);
              while (IsWindow(box) && !done_) Sleep(50);
            }
            Sleep(50);
          }
        }) {}
  ~BoxWatcher() { stop(); }
  std::wstring stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::atomic<bool> done_{false};
  std::wstring seen_;
  std::thread thread_;
};

std::wstring temp_file() {
  wchar_t folder[MAX_PATH] = L"";
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"mirelo-stop-test.stderr";
}

HANDLE inheritable(const wchar_t* path, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(StartUpStop, IsShownInAMessageBoxOnlyWhereStandardErrorGoesNowhere) {
  const std::string program = MIRELO_STANDIN;
  const std::vector<std::string> env = {std::string("MIRELO_STANDIN_FAIL=") + kFailure};
  const std::wstring line = L"mirelo: the WebView2 Runtime is not installed";
  struct Case {
    const char* name;
    HANDLE error;  // nullptr: none
    bool box;
  } cases[] = {
      {"no standard error", nullptr, true},
      {"the NUL device (a character device, as a console is)", inheritable(L"NUL", OPEN_EXISTING),
       false},
      {"a file", inheritable(temp_file().c_str(), CREATE_ALWAYS), false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.error, INVALID_HANDLE_VALUE) << c.name;
    BoxWatcher watcher;
    const shell::fake::ChildResult r =
        shell::fake::run_program_with_error(program, {program}, env, c.error);
    const std::wstring seen = watcher.stop();
    EXPECT_EQ(r.exit_code, 101) << c.name;
    EXPECT_EQ(seen, c.box ? line : L"") << c.name;
    if (c.error) CloseHandle(c.error);
  }
  // A pipe: the line is read there, and no box.
  BoxWatcher watcher;
  const shell::fake::ChildResult r = shell::fake::run_program(program, {program}, env);
  EXPECT_EQ(watcher.stop(), L"");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.error_output, "mirelo: the WebView2 Runtime is not installed\n");
}

}  // namespace

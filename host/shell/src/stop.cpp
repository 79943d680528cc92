/*
 * Ends the program after a start-up failure: stop writes its line to standard error, and
 * end_process flushes every stream before exiting.
 */
#include "shell/stop.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "stop_shown.hpp"

namespace shell {

void stop(std::string_view line) noexcept {
  std::fflush(stdout);
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  show_stop_where_unseen(line);
  end_process(kStartupFailureCode);
}

void end_process(int code) noexcept {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // _Exit runs no atexit handlers or destructors.
  std::_Exit(code);
}

}  // namespace shell

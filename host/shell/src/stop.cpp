#include "shell/stop.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace shell {

void stop(std::string_view line) noexcept {
  std::fflush(stdout);
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  end_process(kStartupFailureCode);
}

void end_process(int code) noexcept {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace shell

#pragma once

// For tests that run in a forked child (Linux only).

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace host_test {

// Lets this process map at most `headroom` bytes more than it has mapped now: far too little for
// a thread's stack of 8 MiB, so the system refuses the next thread (for start-up stops of a
// forked child).
inline void limit_address_space(std::size_t headroom = 2u << 20) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit rl{limit, limit};
  setrlimit(RLIMIT_AS, &rl);
}

}  // namespace host_test

#pragma once

// Runs a child process and collects what a start-up test looks at: its exit code and its
// standard error stream.

#include <functional>
#include <string>
#include <vector>

namespace shell::fake {

struct ChildResult {
  int exit_code = -1;        // -1 when the child did not exit normally
  int signal = 0;            // the signal that ended it, if any
  std::string error_output;  // everything it wrote to its standard error stream
  std::string output;        // everything it wrote to its standard output stream
};

// Each child is ended by SIGALRM when it has not ended by itself within 20 s.

// Runs `program` with `args` (argv[0] is the program) and the current environment plus `env`
// ("NAME=value" entries).
ChildResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env);

#ifdef _WIN32
// Windows: runs `program` as run_program does, with its standard error stream given as `error`:
// a handle that this process lets children inherit, or nullptr for none at all (what a windowed
// program that Explorer starts has). The result's error_output stays empty.
ChildResult run_program_with_error(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env, void* error);
#endif

// Runs `body` in a forked child of this process and returns how the child ended; when `body`
// returns, the child ends with its return value.
ChildResult run_forked(const std::function<int()>& body);

}  // namespace shell::fake

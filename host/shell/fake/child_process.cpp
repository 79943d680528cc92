#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace shell::fake {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

// Reads both pipes to their end, then reaps the child.
ChildResult collect(pid_t pid, Pipe& out, Pipe& err) {
  close(out.write);
  close(err.write);
  ChildResult result;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? result.output : result.error_output).append(buf, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

constexpr unsigned kChildSeconds = 20;

// Forks a child whose standard output and error streams go into pipes, runs `in_child` there
// (it ends the child itself), and collects what the child wrote and how it ended.
ChildResult run_child(const std::function<void()>& in_child) {
  std::fflush(nullptr);  // nothing buffered here may be written twice
  Pipe out, err;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out.write, 1);
    dup2(err.write, 2);
    close(out.read);
    close(err.read);
    // A child that does not end must not hang the test: the timer outlives an exec, and the
    // signal shows in the result.
    alarm(kChildSeconds);
    in_child();
    _exit(127);
  }
  return collect(pid, out, err);
}

}  // namespace

ChildResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env) {
  return run_child([&] {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
  });
}

ChildResult run_forked(const std::function<int()>& body) {
  return run_child([&] {
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  });
}

}  // namespace shell::fake

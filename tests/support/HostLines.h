// A test host started with its standard output in a pipe, and the lines it
// prints read as they come, for the checks that drive a host program with
// real X events and wait for what it reports.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace corva_test {

// The host's output, line by line; each line is echoed as "host: <line>".
struct Lines {
  int fd = -1;
  std::string pending;
  std::vector<std::string> seen;

  // Waits until a line equal to `want` has arrived (also earlier ones); false after the time.
  bool wait_for(const std::string& want, int seconds) { return wait_for(want, seconds, 0) >= 0; }

  // The same for lines from index `from` on; the index of the line found, or -1.
  int wait_for(const std::string& want, int seconds, size_t from) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      for (; from < seen.size(); ++from)
        if (seen[from] == want) return int(from);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return -1;
      pending.append(buf, size_t(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        seen.push_back(pending.substr(0, nl));
        std::printf("host: %s\n", seen.back().c_str());
        pending.erase(0, nl + 1);
      }
      std::fflush(stdout);
    }
  }
  // The last line that starts with the prefix, or "".
  std::string last(const std::string& prefix) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->compare(0, prefix.size(), prefix) == 0) return *it;
    return std::string();
  }
};

// Starts the program with the arguments (argv[0] first, null-terminated) and
// its standard output in a pipe read by `out`; the process id, or -1.
inline pid_t start_host(char* const* args, Lines& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(args[0], args);
    _exit(127);
  }
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    return -1;
  }
  out.fd = pipe_fds[0];
  return child;
}

}  // namespace corva_test

#pragma once
// What the tests of leftover temporary files need: the id of a process that
// has ended, and a number written as the temporary files' names carry it.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace test_support {

// The number in base 36 with the digits 0-9 and a-z, without padding.
inline std::string in_base36(unsigned long value) {
  std::string text;
  do {
    text.insert(text.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value);
  return text;
}

// The id of a process that has ended.
inline pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace test_support

// Runs a shell command line of the test's own making (the binary under test with fixed
// arguments) and collects what it printed and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace gb::test {

struct CommandRun {
  int exitCode = -1;   // -1: it could not start, or a signal ended it
  std::string output;  // whatever the command line sends to stdout (add 2>&1 for stderr)
};

inline CommandRun RunCommand(const std::string& cmd) {
  CommandRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace gb::test

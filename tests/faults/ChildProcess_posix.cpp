/*
 * Starts a program with posix_spawn and keeps its process id until waitpid has reaped it; the id
 * is then dropped, because the system may give it to another process.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "tests/faults/ChildProcess.h"

extern char** environ;

namespace faults {

ChildProcess ChildProcess::Start(const std::filesystem::path& program) {
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return ChildProcess();
  return ChildProcess(pid);
}

bool ChildProcess::Running() {
  if (handle_ == kNone) return false;
  int status = 0;
  // WNOHANG makes waitpid return 0 at once while the child runs; any other result counts as ended.
  if (waitpid(static_cast<pid_t>(handle_), &status, WNOHANG) == 0) return true;
  handle_ = kNone;  // ended and reaped
  return false;
}

void ChildProcess::Kill() {
  if (handle_ == kNone) return;
  const auto pid = static_cast<pid_t>(std::exchange(handle_, kNone));
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace faults

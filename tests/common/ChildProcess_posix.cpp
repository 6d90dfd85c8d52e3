#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "tests/common/ChildProcess.h"

extern char** environ;

namespace kvtest {
namespace {

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

ChildProcess ChildProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return ChildProcess();
  return ChildProcess(pid);
}

bool ChildProcess::Running() {
  if (handle_ == kNone) return false;
  int status = 0;
  const pid_t ended = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
  if (ended == 0) return true;
  if (ended > 0) exitCode_ = ExitCodeOf(status);
  handle_ = kNone;  // ended and reaped
  return false;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (handle_ == kNone) return;
  const auto pid = static_cast<pid_t>(std::exchange(handle_, kNone));
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  exitCode_.reset();
}

}  // namespace kvtest

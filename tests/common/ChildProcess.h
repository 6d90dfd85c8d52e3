#pragma once

// A program of the build that a test starts as a child process: waited for with a bound, or killed at a moment
// of the test's choosing, without letting it finish anything. POSIX: posix_spawn, waitpid and SIGKILL; Windows:
// CreateProcessW, WaitForSingleObject and TerminateProcess. The child inherits the environment.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// Sets an environment variable of this process, and so of the children it starts from then on.
void SetEnvironment(const std::string& name, const std::string& value);

class ChildProcess {
 public:
  // Starts the program with these arguments; not started when it cannot be. The words hold no quotes.
  static ChildProcess Start(const std::filesystem::path& program, const std::vector<std::string>& arguments = {});

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept
      : handle_(std::exchange(other.handle_, kNone)), exitCode_(other.exitCode_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      Kill();
      handle_ = std::exchange(other.handle_, kNone);
      exitCode_ = other.exitCode_;
    }
    return *this;
  }
  ~ChildProcess() { Kill(); }  // a child still running is killed

  [[nodiscard]] bool Started() const { return handle_ != kNone || exitCode_.has_value(); }
  // True while the program runs.
  [[nodiscard]] bool Running();
  // Waits at most `timeout` for the end: the exit code (POSIX: 128 + the signal when a signal ended it), or
  // nothing when it had not ended by then (it is then killed) or was never started.
  [[nodiscard]] std::optional<int> Wait(std::chrono::milliseconds timeout);
  // Kills the program at once and waits for its end; harmless when it has ended.
  void Kill();

 private:
  static constexpr long long kNone = -1;
  explicit ChildProcess(long long handle) : handle_(handle) {}
  long long handle_ = kNone;  // POSIX: the process id; Windows: the process handle; kNone once reaped
  std::optional<int> exitCode_;
};

}  // namespace kvtest

#pragma once

// A program started by a test, which the test can kill at a moment of its choosing. POSIX: posix_spawn and
// SIGKILL; Windows: CreateProcessW and TerminateProcess. The child inherits the environment.

#include <filesystem>
#include <utility>

namespace faults {

class ChildProcess {
 public:
  // Starts the program without arguments; not running when it cannot be started.
  static ChildProcess Start(const std::filesystem::path& program);

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      Kill();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  ~ChildProcess() { Kill(); }

  [[nodiscard]] bool Started() const { return handle_ != kNone; }
  // True while the program runs.
  [[nodiscard]] bool Running();
  // Kills the program at once, without letting it finish anything, and waits for its end.
  void Kill();

 private:
  static constexpr long long kNone = -1;
  explicit ChildProcess(long long handle) : handle_(handle) {}
  long long handle_ = kNone;  // POSIX: the process id; Windows: the process handle
};

}  // namespace faults

/*
 * Spawns the program and polls for its end every 20 ms until a steady-clock deadline.
 */
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/hosting/ChildProcess.h"

extern char** environ;

namespace hosting {

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

std::optional<int> RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers reach into `words`, which must be complete by now: growing it later could leave
  // them dangling.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    // Checked after waitpid, so even a zero timeout looks at the child once.
    if (ended < 0 || std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      // Blocks until the killed child is reaped, so no zombie stays behind.
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Without WUNTRACED, waitpid reports no stops, so a signal ended the child: SIGKILL (9) gives
  // 137.
  return 128 + WTERMSIG(status);
}

}  // namespace hosting

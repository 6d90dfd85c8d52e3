/*
 * Takes its figures from the process's CPU clock and from /proc, and keeps one atomic flag that
 * stays set once it has been set.
 */
#include "platform/ProcessInfo.h"

#include <atomic>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

std::chrono::nanoseconds ProcessCpuTime() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

int ProcessThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "Threads:" followed by a tab and 12, substr(8) drops the label and stoi skips the tab,
    // giving 12.
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

int ProcessThreadCountOutsideSystemPool() { return ProcessThreadCount(); }

int ProcessHandleCount() {
  std::error_code error;
  int count = 0;
  // The error code overloads report failure without throwing; an error midway discards the count.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  // The listing's own descriptor is among the entries.
  return error ? -1 : count - 1;
}

namespace {
std::atomic<bool> g_processIsEnding{false};
}  // namespace

bool ProcessIsEnding() { return g_processIsEnding.load(); }

void SetProcessIsEnding() { g_processIsEnding.store(true); }

}  // namespace platform

#include "client/stream/TimeManager.h"

#include <thread>

namespace huestream {

TimeManager::TimeManager() : start_(std::chrono::steady_clock::now()) {}

int64_t TimeManager::Now() { return now_.load(); }

void TimeManager::Sleep(int64_t milliseconds) {
  if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void TimeManager::UpdateTime() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  now_.store(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace huestream

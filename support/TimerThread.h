#pragma once
// A thread that calls a function every interval, from start() until stop() or
// destruction. The first call comes one interval after start(). Idle, the thread
// sleeps until the next expiry.
//
// start(), stop() and the destructor may be called from any thread; called from
// inside the function, stop() and the destructor do not wait for it.

#include <chrono>
#include <functional>
#include <memory>

#include "support/NonCopyableBase.h"

namespace support {

class TimerThread : public NonCopyableBase {
 public:
  using Expiry = std::function<void()>;

  TimerThread(std::chrono::milliseconds interval, Expiry onExpiry);
  ~TimerThread();  // stop()

  // Starts the thread; a second start while running does nothing.
  void start();
  // Ends the thread and waits for a running call (see above). It may be started again.
  void stop();
  [[nodiscard]] bool is_running() const;

  class State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace support

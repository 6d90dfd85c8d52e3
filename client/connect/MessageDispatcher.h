#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace huestream {

// A first-in, first-out queue of jobs served by one thread, one job at a time.
class IMessageDispatcher {
 public:
  virtual ~IMessageDispatcher() = default;
  // Any thread, a running job included; jobs queued before Start wait for it.
  virtual void Queue(std::function<void()> job) = 0;
  // Serves on the calling thread until Stop (true), or on a thread of its own, returning once
  // that thread serves (false).
  virtual void Start(bool serveOnCallingThread) = 0;
  // The running job finishes first; jobs not yet taken stay queued. Waits for the own thread.
  // Must not be called from a job.
  virtual void Stop() = 0;
};

// Threads: the lock is never held while a job runs, so a job may queue more jobs; they run after
// those already waiting. A job that throws is abandoned and the next one runs. Starting again
// while the own thread serves first stops it. A dispatcher released by one of its own jobs lets
// its thread end by itself after that job.
class MessageDispatcher : public IMessageDispatcher {
 public:
  MessageDispatcher() = default;
  // Stops the own thread when the owner has not.
  ~MessageDispatcher() override;
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;

  void Queue(std::function<void()> job) override;
  void Start(bool serveOnCallingThread) override;
  void Stop() override;

 private:
  // Shared with the own thread, so that the thread may outlive the dispatcher.
  struct State {
    std::deque<std::function<void()>> jobs;  // new jobs at the front, the oldest at the back
    std::mutex mutex;
    std::condition_variable wakeUp;
    bool running = false;
    unsigned long loopsStarted = 0;  // lets Start see its thread serve even if stopped at once
  };

  static void RunLoop(State& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread worker_;
};

}  // namespace huestream

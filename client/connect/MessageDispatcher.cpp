/*
 * Runs queued jobs in order on one thread, either the caller's or one the dispatcher owns. Queue
 * adds to a shared state, RunLoop takes from it, and Stop clears the running flag that RunLoop
 * tests between jobs. One condition variable serves both the loop and a Start that waits for it.
 */
#include "client/connect/MessageDispatcher.h"

#include <exception>
#include <string>
#include <utility>

#include "support/Logger.h"

namespace huestream {

MessageDispatcher::~MessageDispatcher() {
  if (!worker_.joinable()) {
    return;
  }
  // A job dropped the last reference, so this is the worker itself. It cannot join itself, and
  // destroying a joinable std::thread terminates the program, hence the detach. The loop goes on
  // using the state through its own shared pointer.
  if (worker_.get_id() == std::this_thread::get_id()) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->running = false;
    }
    worker_.detach();
    return;
  }
  Stop();
}

void MessageDispatcher::Queue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->jobs.push_front(std::move(job));
  }
  // All are woken because Start may be waiting on the same variable as the loop.
  state_->wakeUp.notify_all();
}

void MessageDispatcher::Start(bool serveOnCallingThread) {
  if (worker_.joinable()) {
    Stop();
  }
  unsigned long loopsBefore = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->running = false;
    loopsBefore = state_->loopsStarted;
  }
  if (serveOnCallingThread) {
    RunLoop(*state_);
    return;
  }
  worker_ = std::thread([state = state_] { RunLoop(*state); });
  std::unique_lock<std::mutex> lock(state_->mutex);
  // On a third start loopsBefore is 2, and the wait ends once RunLoop has made the count 3.
  state_->wakeUp.wait(lock, [this, loopsBefore] { return state_->loopsStarted != loopsBefore; });
}

void MessageDispatcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->running = false;
  }
  state_->wakeUp.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
    worker_.join();
  }
}

void MessageDispatcher::RunLoop(State& state) {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.running = true;
    ++state.loopsStarted;
  }
  state.wakeUp.notify_all();
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.wakeUp.wait(lock, [&state] { return !state.jobs.empty() || !state.running; });
      // Tested before a job is taken: with three jobs waiting, a stop leaves all three for the
      // next Start.
      if (!state.running) {
        return;
      }
      job = std::move(state.jobs.back());
      state.jobs.pop_back();
    }
    try {
      // Calling an empty std::function would throw, so an empty job is skipped.
      if (job) {
        job();
      }
    } catch (const std::exception& error) {
      // A failing job must not end the thread that serves all the others.
      support::log_error(support::LogComponent::Client,
                         std::string("MessageDispatcher: a job failed: ") + error.what());
    } catch (...) {
      support::log_error(support::LogComponent::Client, "MessageDispatcher: a job failed");
    }
    // The job's captures go here, outside the lock.
  }
}

}  // namespace huestream

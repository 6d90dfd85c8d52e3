#include "client/connect/ConnectionMonitor.h"

#include <chrono>

#include "client/connect/BridgeChanges.h"

namespace huestream {

BridgeStreamingChecker::BridgeStreamingChecker(std::shared_ptr<IConfigRetriever> retriever)
    : retriever_(std::move(retriever)), listener_(std::make_shared<Listener>()) {}

BridgeStreamingChecker::~BridgeStreamingChecker() {
  std::lock_guard<std::mutex> lock(listener_->mutex);
  listener_->callback = nullptr;
}

void BridgeStreamingChecker::SetFeedbackMessageCallback(FeedbackMessageCallback callback) {
  std::lock_guard<std::mutex> lock(listener_->mutex);
  listener_->callback = std::move(callback);
}

void BridgeStreamingChecker::Check(std::shared_ptr<Bridge> bridge) {
  if (!bridge || !bridge->IsAuthorized()) {
    return;
  }
  // The check reports to the callback in force when it started: a monitor that was restarted or
  // stopped since then has replaced that callback by one that drops what an old check finds.
  FeedbackMessageCallback callback;
  {
    std::lock_guard<std::mutex> lock(listener_->mutex);
    callback = listener_->callback;
  }
  std::weak_ptr<Listener> listener = listener_;
  retriever_->Execute(bridge->Clone(),
                      [watched = bridge, listener, callback](OperationResult, std::shared_ptr<Bridge> fresh) {
                        if (!watched->IsConnectable() && !fresh->IsConnectable()) {
                          return;
                        }
                        if (!listener.lock() || !callback) {
                          return;
                        }
                        for (FeedbackMessage::Id change : ListBridgeChanges(*watched, *fresh)) {
                          callback(FeedbackMessage(FeedbackMessage::REQUEST_TYPE_INTERNAL, change, fresh));
                        }
                      });
}

ConnectionMonitor::ConnectionMonitor(std::shared_ptr<IBridgeStreamingChecker> checker)
    : checker_(std::move(checker)), reports_(std::make_shared<Reports>()) {}

ConnectionMonitor::~ConnectionMonitor() { Stop(); }

void ConnectionMonitor::SetFeedbackMessageCallback(FeedbackMessageCallback callback) {
  {
    std::lock_guard<std::mutex> lock(reports_->mutex);
    reports_->callback = std::move(callback);
  }
  InstallCallback();
}

void ConnectionMonitor::InstallCallback() {
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(reports_->mutex);
    generation = reports_->generation;
  }
  // What a check finds is passed on only while the run that made it is the current one.
  checker_->SetFeedbackMessageCallback([reports = reports_, generation](const FeedbackMessage& message) {
    FeedbackMessageCallback callback;
    {
      std::lock_guard<std::mutex> lock(reports->mutex);
      if (reports->generation != generation) {
        return;
      }
      callback = reports->callback;
    }
    if (callback) {
      callback(message);
    }
  });
}

void ConnectionMonitor::Start(std::shared_ptr<Bridge> bridge, int intervalMs) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(reports_->mutex);
    ++reports_->generation;
  }
  InstallCallback();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  bridge_ = std::move(bridge);
  intervalMs_ = intervalMs;
  thread_ = std::thread([this] { Loop(); });
}

void ConnectionMonitor::Stop() {
  {
    // Checks still under way belong to the run that ends here: their findings are dropped.
    std::lock_guard<std::mutex> lock(reports_->mutex);
    ++reports_->generation;
  }
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      return;
    }
    running_ = false;
    thread.swap(thread_);
  }
  wakeUp_.notify_all();
  if (thread.joinable()) {
    thread.join();
  }
}

void ConnectionMonitor::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
    if (wakeUp_.wait_until(lock, deadline, [this] { return !running_; })) {
      return;
    }
    checker_->Check(bridge_);
  }
}

}  // namespace huestream

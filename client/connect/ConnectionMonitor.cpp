#include "client/connect/ConnectionMonitor.h"

#include <chrono>

#include "client/connect/BridgeChanges.h"

namespace huestream {

BridgeStreamingChecker::BridgeStreamingChecker(std::shared_ptr<IConfigRetriever> retriever, Clock clock)
    : retriever_(std::move(retriever)), clock_(std::move(clock)), listener_(std::make_shared<Listener>()) {}

bool BridgeStreamingChecker::Listener::Reports(const std::shared_ptr<Bridge>& watched, bool answered,
                                               std::chrono::steady_clock::time_point sentAt,
                                               std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex);
  if (answered) {
    failing.reset();
    failingSince.reset();
    return true;
  }
  if (!failingSince || failing.lock() != watched) {
    failing = watched;
    failingSince = sentAt;
  }
  return now - *failingSince > kFailingReadsLimit;
}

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
  retriever_->Execute(bridge->Clone(), [watched = bridge, listener, callback, clock = clock_, sentAt = clock_()](
                                           OperationResult result, std::shared_ptr<Bridge> fresh) {
    // A failed read leaves the address marked invalid unless the bridge refused the user.
    const bool answered = result == OPERATION_SUCCESS || fresh->GetIsValidIp();
    {
      auto reports = listener.lock();
      if (!reports || !reports->Reports(watched, answered, sentAt, clock())) {
        return;
      }
    }
    if (!callback || (!watched->IsConnectable() && !fresh->IsConnectable())) {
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

/*
 * Holds the state that lets one request record be claimed, waited for and cancelled across
 * threads. TryStart claims it, SetCanceller then supplies the way to end it, and SetFinished
 * releases the waiters. The started and finished flags and the canceller share one mutex.
 */
#include "client/connect/HttpRequestInfo.h"

namespace huestream {

HttpRequestInfo::HttpRequestInfo(std::string method, std::string url, std::string body)
    : url_(std::move(url)), method_(std::move(method)), body_(std::move(body)) {}

// The flag changes under the lock, so a waiter that has just tested it cannot miss the
// notification. Waiters may resume before the callback has run.
void HttpRequestInfo::SetFinished() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  finishedCondition_.notify_all();
  if (callback_) {
    callback_();
  }
}

void HttpRequestInfo::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A record that was never started has no completion coming: waiting would never end.
  finishedCondition_.wait(lock, [this] { return finished_ || !started_; });
}

// Also true at once for a record never started; false means a started one still runs at the limit.
bool HttpRequestInfo::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finishedCondition_.wait_for(lock, limit, [this] { return finished_ || !started_; });
}

void HttpRequestInfo::Cancel() {
  std::function<void()> canceller;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) {
      return;
    }
    canceller = canceller_;
  }
  // Outside the lock: the cancelled request's completion finishes this record.
  if (canceller) {
    canceller();
  }
}

void HttpRequestInfo::SetCanceller(std::function<void()> canceller) {
  std::lock_guard<std::mutex> lock(mutex_);
  canceller_ = std::move(canceller);
}

bool HttpRequestInfo::IsFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

// Test and set share one lock, so of two racing callers only one gets true.
bool HttpRequestInfo::TryStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) {
    return false;
  }
  finished_ = false;
  started_ = true;
  return true;
}

}  // namespace huestream

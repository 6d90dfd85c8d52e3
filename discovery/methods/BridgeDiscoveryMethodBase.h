#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "discovery/methods/IBridgeDiscoveryMethod.h"
#include "support/CallbackGuard.h"
#include "support/Job.h"
#include "support/Logger.h"
#include "support/OperationalQueue.h"
#include "support/QueueExecutor.h"

namespace discovery {

// What every method shares: one start, its events, and reporting results or a stop to the
// callback on the dispatcher thread. `Task` is the method's job task; it offers get_results(),
// safe to call from any thread.
template <typename Task>
class BridgeDiscoveryMethodBase : public IBridgeDiscoveryMethod {
 public:
  BridgeDiscoveryMethodBase(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
      : request_id_(request_id), notifier_(std::move(notifier)), executor_(support::OperationalQueue::dispatcher()) {}

  ~BridgeDiscoveryMethodBase() override {
    // A completion that is running finishes first; none runs afterwards.
    guard_.invalidate();
    stop();
    executor_.stop();
  }

  void search(const std::shared_ptr<IBridgeDiscoveryCallback>& callback) override {
    std::lock_guard lock(mutex_);
    if (!callback) {
      support::log_warning(support::LogComponent::Discovery, "BridgeDiscoveryMethodBase: no callback defined ");
      return;
    }
    callback_ = callback;
    option_ = static_cast<IBridgeDiscovery::Option>(bridge_discovery_class_type_to_option(get_class_type()));
    if (job_) {
      post(callback_, {}, BRIDGE_DISCOVERY_BUSY);
      return;
    }
    // The start time and the start event come before anything the job can report: its
    // completion takes this lock too.
    start_time_ = now_ticks();
    const bool started =
        start_job(guard_.wrap([this](const BridgeDiscoveryResultList& results) { on_results(results); }));
    if (!started) {
      start_time_.reset();
      post(callback_, {}, BRIDGE_DISCOVERY_BUSY);
      return;
    }
    if (notifier_) {
      notifier_->notify_method_started({request_id_, option()});
    }
  }

  [[nodiscard]] bool is_searching() override {
    std::lock_guard lock(mutex_);
    return job_ && job_->is_running();
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    if (!job_ || !job_->cancel()) {
      return;
    }
    if (notifier_) {
      notifier_->notify_method_finished({request_id_, option(), elapsed_seconds(), BridgeDiscoveryStatus::CANCELLED});
    }
    // The task is left alone: what it found so far goes out with the stop.
    post(callback_, job_->task_pointer()->get_results(), BRIDGE_DISCOVERY_STOPPED);
  }

 protected:
  [[nodiscard]] const RequestId& request_id() const { return request_id_; }
  [[nodiscard]] const std::shared_ptr<IBridgeDiscoveryEventNotifier>& notifier() const { return notifier_; }

  // For start_job: makes the method's one job over `task`, keeps it and runs it, handing the
  // task's results to `on_results`.
  bool run_job(std::shared_ptr<Task> task, ResultFunction on_results) {
    job_ = std::make_shared<support::Job<Task>>(std::move(task));
    return job_->run([on_results = std::move(on_results)](Task& finished) { on_results(finished.get_results()); });
  }

 private:
  // Taken at search: the destructor's stop must not ask the (then gone) method class.
  [[nodiscard]] IBridgeDiscovery::Option option() const { return option_; }
  [[nodiscard]] double elapsed_seconds() const { return start_time_ ? seconds_since(*start_time_) : 0.0; }

  void on_results(const BridgeDiscoveryResultList& results) {
    std::lock_guard lock(mutex_);
    if (notifier_) {
      notifier_->notify_method_finished({request_id_, option(), elapsed_seconds(), BridgeDiscoveryStatus::SUCCESS});
    }
    post(callback_, results, BRIDGE_DISCOVERY_SUCCESS);
  }

  void post(std::shared_ptr<IBridgeDiscoveryCallback> callback, BridgeDiscoveryResultList results,
            BridgeDiscoveryReturnCode code) {
    executor_.execute([callback = std::move(callback), results = std::move(results), code] {
      if (callback) {
        (*callback)(results, code);
      }
    });
  }

  std::shared_ptr<support::Job<Task>> job_;
  const RequestId request_id_;
  const std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier_;
  std::mutex mutex_;
  std::shared_ptr<IBridgeDiscoveryCallback> callback_;
  support::QueueExecutor executor_;
  std::optional<int64_t> start_time_;
  IBridgeDiscovery::Option option_{};
  support::CallbackGuard guard_;
};

}  // namespace discovery

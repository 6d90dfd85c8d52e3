#pragma once
// Scripted discovery methods and a recorder of results and events, for tests of the front,
// the search task and the method base.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "discovery/methods/BridgeDiscovery.h"
#include "discovery/methods/BridgeDiscoveryMethodBase.h"
#include "support/QueueExecutor.h"

namespace kvtest {

// Records what a search reports, on whichever thread it comes.
class SearchRecorder {
 public:
  struct Outcome {
    std::vector<std::string> ips;
    std::vector<std::string> models;
    discovery::BridgeDiscoveryReturnCode code{};
  };
  struct Event {
    std::string name;
    discovery::BridgeDiscoveryEventAttributes attributes;
  };

  discovery::IBridgeDiscovery::Callback callback() {
    return [this](discovery::BridgeDiscoveryResultList results, discovery::BridgeDiscoveryReturnCode code) {
      Outcome outcome;
      outcome.code = code;
      for (const auto& r : results) {
        outcome.ips.emplace_back(r->get_ip());
        outcome.models.emplace_back(r->get_model_id());
      }
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      changed_.notify_all();
    };
  }

  discovery::BridgeDiscoveryEventCallback event_callback() {
    return [this](const std::string& name, const discovery::BridgeDiscoveryEventAttributes& attributes) {
      std::lock_guard lock(mutex_);
      events_.push_back({name, attributes});
      changed_.notify_all();
    };
  }

  bool wait_for_outcomes(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return outcomes_.size() >= count; });
  }
  bool wait_for_event(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& e : events_) {
        if (e.name == name) return true;
      }
      return false;
    });
  }
  std::vector<Outcome> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // "method", "bridge ip" and "duration" of every "bridge discovered" event, in order.
  std::vector<std::vector<std::string>> discovered() {
    std::vector<std::vector<std::string>> found;
    for (const auto& e : events()) {
      if (e.name == "bridge discovered") {
        found.push_back({e.attributes.at("method"), e.attributes.at("bridge ip"), e.attributes.at("duration")});
      }
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> outcomes_;
  std::vector<Event> events_;
};

// A method task that reports fixed bridges after a delay (0: at once, inside execute).
class ScriptedTask : public support::JobTask, public std::enable_shared_from_this<ScriptedTask> {
 public:
  ScriptedTask(discovery::BridgeDiscoveryResultList results, std::chrono::milliseconds delay)
      : results_(std::move(results)), delay_(delay) {}
  ~ScriptedTask() override { executor_.stop(); }
  void execute(std::function<void()> done) override {
    if (delay_.count() == 0) {
      done();
      return;
    }
    executor_.execute_after(delay_, [done] { done(); });
  }
  void stop() override { executor_.stop(); }
  [[nodiscard]] discovery::BridgeDiscoveryResultList get_results() const { return results_; }

 private:
  const discovery::BridgeDiscoveryResultList results_;
  const std::chrono::milliseconds delay_;
  support::QueueExecutor executor_;
};

class ScriptedMethod : public discovery::BridgeDiscoveryMethodBase<ScriptedTask> {
 public:
  ScriptedMethod(discovery::BridgeDiscoveryClassType type, discovery::BridgeDiscoveryResultList results,
                 std::chrono::milliseconds delay, const discovery::RequestId& id,
                 std::shared_ptr<discovery::IBridgeDiscoveryEventNotifier> notifier, bool can_start = true)
      : BridgeDiscoveryMethodBase(id, std::move(notifier)),
        type_(type),
        results_(std::move(results)),
        delay_(delay),
        can_start_(can_start) {}
  ~ScriptedMethod() override = default;
  [[nodiscard]] discovery::BridgeDiscoveryClassType get_class_type() const override { return type_; }
  bool start_job(ResultFunction on_results) override {
    if (!can_start_) return false;
    return run_job(std::make_shared<ScriptedTask>(results_, delay_), std::move(on_results));
  }

 private:
  const discovery::BridgeDiscoveryClassType type_;
  const discovery::BridgeDiscoveryResultList results_;
  const std::chrono::milliseconds delay_;
  const bool can_start_;
};

inline discovery::BridgeDiscoveryResultPtr Bridge(const std::string& ip, const std::string& model = "BSB002") {
  return std::make_shared<discovery::BridgeDiscoveryResult>("001788FFFE000000", ip, "1.24.0", model);
}

}  // namespace kvtest

#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "client/connect/FeedbackMessage.h"
#include "client/connect/IConfigRetriever.h"
#include "client/model/Bridge.h"

namespace huestream {

// Re-reads the watched bridge's full configuration and reports each difference from it as a
// change message (request type internal) carrying the bridge just read.
class IBridgeStreamingChecker {
 public:
  virtual ~IBridgeStreamingChecker() = default;
  virtual void Check(std::shared_ptr<Bridge> bridge) = 0;
  virtual void SetFeedbackMessageCallback(FeedbackMessageCallback callback) = 0;
};

class BridgeStreamingChecker : public IBridgeStreamingChecker {
 public:
  explicit BridgeStreamingChecker(std::shared_ptr<IConfigRetriever> retriever);
  ~BridgeStreamingChecker() override;

  // Starts a read of a copy of the bridge and returns at once; skipped for a bridge that is not
  // authorised, and dropped while the previous read runs.
  void Check(std::shared_ptr<Bridge> bridge) override;
  // Replaces the callback for the checks started from now on; a read that completes after the
  // checker is gone tells nobody.
  void SetFeedbackMessageCallback(FeedbackMessageCallback callback) override;

 private:
  struct Listener {
    std::mutex mutex;
    FeedbackMessageCallback callback;
  };
  std::shared_ptr<IConfigRetriever> retriever_;
  std::shared_ptr<Listener> listener_;
};

// Watches the active bridge on a thread of its own: one check per interval, the first one an
// interval after the start. A check that completes after its run was stopped or replaced reports
// nothing, so a late answer never overrides what a newer procedure found.
class IConnectionMonitor {
 public:
  virtual ~IConnectionMonitor() = default;
  virtual void Start(std::shared_ptr<Bridge> bridge, int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual void SetFeedbackMessageCallback(FeedbackMessageCallback callback) = 0;
};

class ConnectionMonitor : public IConnectionMonitor {
 public:
  explicit ConnectionMonitor(std::shared_ptr<IBridgeStreamingChecker> checker);
  // Stops a loop that still runs.
  ~ConnectionMonitor() override;

  // Replaces a running loop by a new one.
  void Start(std::shared_ptr<Bridge> bridge, int intervalMs) override;
  // Ends the loop at once and waits for its thread; must not be called from a check.
  void Stop() override;
  void SetFeedbackMessageCallback(FeedbackMessageCallback callback) override;

 private:
  void Loop();
  void InstallCallback();

  struct Reports {
    std::mutex mutex;
    uint64_t generation = 0;
    FeedbackMessageCallback callback;
  };

  std::shared_ptr<IBridgeStreamingChecker> checker_;
  std::shared_ptr<Reports> reports_;
  std::shared_ptr<Bridge> bridge_;
  std::thread thread_;
  bool running_ = false;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  int intervalMs_ = 0;
};

}  // namespace huestream

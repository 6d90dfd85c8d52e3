#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// A read that the bridge does not answer sensibly (no answer in time, garbage, an error other than
// its refusal of the user) is no evidence that streaming stopped: the bridge may have missed one
// request while our frames still reach it. Such a read reports nothing, until reads of the same
// watched bridge have failed for longer than kFailingReadsLimit; then the bridge is taken as gone and
// the failed read is reported like any other (streaming and the bridge disconnected). Whatever the
// bridge does answer (the group inactive, streamed by another, gone; the user refused) is reported at
// once, and a read that it answers ends a run of failures.
class BridgeStreamingChecker : public IBridgeStreamingChecker {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A bridge ends a streaming session that has carried no datagram for 10 s. Reads that have failed
  // for longer than that mean that the bridge has not been heard from for longer than it keeps a
  // session it hears nothing on: a bridge that was really gone has ended ours by then, and one that
  // returns later has no session for us. A shorter silence is bridged: two checks while streaming
  // (every 5 s) are not enough, the third failing one is.
  static constexpr std::chrono::milliseconds kFailingReadsLimit{10000};

  explicit BridgeStreamingChecker(std::shared_ptr<IConfigRetriever> retriever,
                                  Clock clock = &std::chrono::steady_clock::now);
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
    // The run of failed reads under way: of which watched bridge, since when (the first one's start).
    std::weak_ptr<Bridge> failing;
    std::optional<std::chrono::steady_clock::time_point> failingSince;
    // Whether a read of `watched`, started at `sentAt`, is reported; `answered` tells whether the
    // bridge answered it sensibly.
    bool Reports(const std::shared_ptr<Bridge>& watched, bool answered, std::chrono::steady_clock::time_point sentAt,
                 std::chrono::steady_clock::time_point now);
  };
  std::shared_ptr<IConfigRetriever> retriever_;
  Clock clock_;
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

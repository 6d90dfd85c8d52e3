#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryFoundBridges.h"
#include "discovery/methods/BridgeDiscoveryResult.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "support/Job.h"
#include "support/JobTask.h"
#include "support/QueueExecutor.h"
#include "support/SocketUdp.h"
#include "support/TimerThread.h"

namespace discovery {

class BridgeDiscoveryUpnpSendTask;
class BridgeDiscoveryUpnpListenTask;
class BridgeDiscoveryCheckIpArrayTask;

// Sends one SSDP search, collects replies for 8 s and checks the bridges they name.
class BridgeDiscoveryUpnpTask : public support::JobTask, public std::enable_shared_from_this<BridgeDiscoveryUpnpTask> {
 public:
  // The unmatched text kept between datagrams: enough for a reply split over two of them.
  static constexpr size_t kMaxReplyTail = 2048;
  // Receives that fail in a row before the task stops listening; each waits a little first.
  static constexpr int kMaxReceiveFailures = 20;
  static constexpr std::chrono::milliseconds kReceiveRetryDelay{50};
  static constexpr std::chrono::milliseconds kListenWindow{8000};
  // The most addresses that one window checks: as many as the hosts of a /24 subnet, which the IP scan checks
  // at once. No real network has that many bridges answering one search; replies beyond it come from a device
  // that answers in other names, and are not checked.
  static constexpr size_t kMaxCandidatesPerWindow = 254;

  BridgeDiscoveryUpnpTask(RequestId request_id, std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
  ~BridgeDiscoveryUpnpTask() override;

  void execute(std::function<void()> done) override;
  void stop() override;

  [[nodiscard]] BridgeDiscoveryResultList get_results() const;
  // The bytes of received text kept for a later match (at most kMaxReplyTail between datagrams).
  [[nodiscard]] size_t pending_reply_size() const;
  // The bridge replies in `text` and the text after the last of them.
  [[nodiscard]] static std::pair<BridgeDiscoveryResultList, std::string> parse_responses(const std::string& text);

 private:
  void init_socket();
  void on_send_done(const BridgeDiscoveryUpnpSendTask& send);
  void listen();
  void on_listen_done(const BridgeDiscoveryUpnpListenTask& received);
  void check_candidates();
  void on_check_done(const BridgeDiscoveryCheckIpArrayTask& check);
  void on_timeout();
  void finish();

  std::string reply_text_;  // guarded by mutex_
  std::unique_ptr<support::SocketUdp> socket_;
  std::unique_ptr<support::TimerThread> timer_;
  std::shared_ptr<support::Job<BridgeDiscoveryUpnpSendTask>> send_job_;
  BridgeDiscoveryResultList candidates_;
  // The address that each candidate's check asks (or its text, when it is none), to its text.
  std::unordered_map<std::string, std::string> candidate_ips_;
  bool candidates_capped_ = false;  // replies named more addresses than one window checks
  // The found time of an address is when a reply last named it.
  BridgeDiscoveryFoundBridges found_;
  std::function<void()> done_;
  std::optional<int64_t> start_time_;
  int receive_failures_ = 0;
  mutable std::mutex mutex_;
  support::QueueExecutor retry_executor_;
};

}  // namespace discovery

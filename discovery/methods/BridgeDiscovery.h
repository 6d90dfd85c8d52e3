#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "discovery/methods/BridgeDiscoveryEvents.h"
#include "discovery/methods/BridgeDiscoveryTask.h"
#include "discovery/methods/IBridgeDiscovery.h"
#include "discovery/methods/IBridgeDiscoveryCallback.h"
#include "discovery/methods/IBridgeDiscoveryEventNotifier.h"
#include "discovery/methods/IBridgeDiscoveryMethod.h"
#include "support/CallbackGuard.h"
#include "support/Job.h"
#include "support/ProcessServices.h"
#include "support/QueueExecutor.h"

namespace discovery {

// Makes the method object of one option for one search.
using BridgeDiscoveryMethodFactory =
    std::function<std::unique_ptr<IBridgeDiscoveryMethod>(IBridgeDiscovery::Option option, const RequestId& request_id,
                                                          std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)>;

// The entry point of discovery: runs a search with a set of methods, one after another, and
// reports the bridges found, merged by address, on the dispatcher thread. Stopping or
// destroying it ends a running search within about a second, also from its own callback.
class BridgeDiscovery : public IBridgeDiscovery {
 public:
  BridgeDiscovery();
  ~BridgeDiscovery() override;

  void search(uint32_t option_mask, Callback callback) override;
  void search(Callback callback) override;
  // As above, for a callback object that outlives the search; a null pointer is only logged.
  void search(IBridgeDiscoveryCallback* callback);
  void search(uint32_t option_mask, IBridgeDiscoveryCallback* callback);
  [[nodiscard]] bool is_searching() override;
  void stop() override;

 private:
  struct Request {
    RequestId id{};
    int64_t start_ticks = 0;
  };
  static Request create_request();
  std::vector<std::unique_ptr<IBridgeDiscoveryMethod>> create_methods(uint32_t option_mask);
  void on_search_done(BridgeDiscoveryTask& task, const Request& request, const Callback& callback);
  void post(Callback callback, BridgeDiscoveryResultList results, ReturnCode code);

  support::ServiceHandle services_;
  std::recursive_mutex mutex_;
  std::shared_ptr<support::Job<BridgeDiscoveryTask>> job_;
  Callback callback_;
  support::QueueExecutor executor_;
  std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier_;
  std::optional<Request> request_;
  support::CallbackGuard guard_;
};

// The default method factory: UPnP, IP scan, N-UPnP and mDNS; empty for any other option.
[[nodiscard]] std::unique_ptr<IBridgeDiscoveryMethod> create_bridge_discovery_method(
    IBridgeDiscovery::Option option, const RequestId& request_id,
    std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);
// Calls the process-wide method factory.
[[nodiscard]] std::unique_ptr<IBridgeDiscoveryMethod> make_bridge_discovery_method(
    IBridgeDiscovery::Option option, const RequestId& request_id,
    std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier);

// The process-wide method factory and event function; copies under their own locks.
[[nodiscard]] BridgeDiscoveryMethodFactory get_bridge_discovery_method_factory();
// An empty factory brings back the default. Fronts made later use it.
void set_bridge_discovery_method_factory(BridgeDiscoveryMethodFactory factory);
[[nodiscard]] BridgeDiscoveryEventCallback get_bridge_discovery_event_callback();
// Fronts made later send their events to `callback` (none when empty).
void set_bridge_discovery_event_callback(BridgeDiscoveryEventCallback callback);

}  // namespace discovery

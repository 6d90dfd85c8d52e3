#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "discovery/mdns/IHueMDNSService.h"
#include "discovery/mdns/IMDNSResponder.h"
#include "support/QueueExecutor.h"

namespace support {
class OperationalQueue;
}

namespace discovery {

// Browses "_hue._tcp" and "_hap._tcp" in "local.", resolves every instance to its host and
// asks for the host's IPv4 address, driving the process-wide responder on the given queue.
// An instance has one resolve and a host one address query, however often they are announced;
// when an instance names another host, the query of the host that no instance names any more
// ends, so a peer that keeps renaming its host leaves one query running.
class HueMDNSService : public IHueMDNSService {
 public:
  HueMDNSService(std::shared_ptr<support::OperationalQueue> queue, int64_t processing_interval_ms,
                 std::shared_ptr<IMDNSResponder> responder = {});
  ~HueMDNSService() override;

  [[nodiscard]] std::map<std::string, HueMDNSServiceResult> get_results() override;

  // The responder that every browser of the process shares, made on first use.
  [[nodiscard]] static std::shared_ptr<IMDNSResponder> get_responder();

 private:
  void browse(const char* type, const char* domain);
  void process_events();
  // Keeps a started operation, or releases it when the browser is closing.
  void keep(std::set<MDNSOperationRef>& set, MDNSOperationRef ref);

  void on_browse_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error, const char* name,
                       const char* type, const char* domain);
  void on_resolve_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                        const char* full_name, const char* host, uint16_t port, uint16_t txt_length);
  void on_query_record_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                             const char* full_name, uint16_t type, uint16_t record_class, uint16_t length,
                             const void* data, uint32_t ttl);

  static void browse_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                           const char* name, const char* type, const char* domain, void* context);
  static void resolve_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                            const char* full_name, const char* host, uint16_t port, uint16_t txt_length,
                            const unsigned char* txt, void* context);
  static void query_record_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                 const char* full_name, uint16_t type, uint16_t record_class, uint16_t length,
                                 const void* data, uint32_t ttl, void* context);

  // The address query of one host, and how many resolves name that host now.
  struct HostQuery {
    MDNSOperationRef ref = nullptr;  // null until it started
    size_t resolves = 0;
  };

  const int64_t processing_interval_ms_;
  std::set<MDNSOperationRef> browse_operations_;
  std::set<MDNSOperationRef> other_operations_;
  // Each instance is resolved once, and each host asked for once, however often a peer announces
  // them again: the keys are the names in lower case (DNS names ignore case).
  std::set<std::string> resolved_instances_;
  std::map<MDNSOperationRef, std::string> host_of_resolve_;
  std::map<std::string, HostQuery> host_queries_;
  std::shared_ptr<IMDNSResponder> responder_;
  const int64_t start_time_ns_;
  std::map<std::string, HueMDNSServiceResult> results_;
  bool closing_ = false;
  std::mutex mutex_;  // replies may come on another browser's processing thread
  support::QueueExecutor executor_;
};

}  // namespace discovery

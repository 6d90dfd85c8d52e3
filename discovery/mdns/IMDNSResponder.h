#pragma once

#include <cstdint>

#include "support/NonCopyableBase.h"

namespace discovery {

// The handle of a started browse, resolve or record query. Opaque; compare and print only.
struct MDNSOperation;
using MDNSOperationRef = MDNSOperation*;

// Reply flags and error codes of the DNS service discovery operations.
inline constexpr uint32_t kMDNSFlagAdd = 0x2;
inline constexpr uint32_t kMDNSFlagRemoved = 0x8000000;
inline constexpr int32_t kMDNSNoError = 0;
inline constexpr int32_t kMDNSBadParam = -65540;
inline constexpr int32_t kMDNSNoMemory = -65539;

using MDNSBrowseReply = void (*)(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                 const char* instance_name, const char* service_type, const char* domain,
                                 void* context);
// `port` is in network byte order, as carried in the service record.
using MDNSResolveReply = void (*)(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                  const char* full_name, const char* host_name, uint16_t port, uint16_t txt_length,
                                  const unsigned char* txt, void* context);
using MDNSQueryRecordReply = void (*)(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                      const char* full_name, uint16_t record_type, uint16_t record_class,
                                      uint16_t data_length, const void* data, uint32_t ttl, void* context);

// Browse, resolve and record queries on one in-process mDNS core. Replies arrive only inside
// process(), on the thread that calls it. Starting an operation copies what it needs.
class IMDNSResponder : public support::NonCopyableBase {
 public:
  virtual ~IMDNSResponder() = default;

  // Waits at most `timeout_ms` for mDNS traffic and hands what arrived to the core, whose
  // replies run before it returns.
  virtual void process(int64_t& timeout_ms) = 0;

  virtual int32_t browse(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* service_type,
                         const char* domain, MDNSBrowseReply reply, void* context) = 0;
  virtual int32_t resolve(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* instance_name,
                          const char* service_type, const char* domain, MDNSResolveReply reply, void* context) = 0;
  virtual int32_t query_record(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* full_name,
                               uint16_t record_type, uint16_t record_class, MDNSQueryRecordReply reply,
                               void* context) = 0;
  // Ends an operation. Once it returns, its reply is not running and will not run again (unless
  // the release comes from inside that very reply, which then finishes first).
  virtual void deallocate(MDNSOperationRef ref) = 0;
};

}  // namespace discovery

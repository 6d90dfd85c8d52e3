/*
 * Collects the IPv4 addresses of the bridges that mDNS announces, in a chain of replies: a browse
 * reply starts a resolve, a resolve reply starts an address query, and a query reply stores the
 * result. The chain moves only while some thread runs the responder's process, which
 * process_events does step after step on the executor. mutex_ guards the operation sets, the maps,
 * the results and closing_. It is never held during a call into the responder, because deallocate
 * waits for running replies and these take mutex_ themselves.
 */
#include "discovery/mdns/HueMDNSService.h"

#include <chrono>
#include <sstream>
#include <utility>
#include <vector>

#include "discovery/mdns/MDNSResponder.h"
#include "support/Logger.h"
#include "support/OperationalQueue.h"

namespace discovery {
namespace {

using support::LogComponent;

int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ref_text(MDNSOperationRef ref) {
  std::ostringstream text;
  text << static_cast<const void*>(ref);
  return text.str();
}

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Changes ASCII letters only and leaves other bytes, such as UTF-8 in instance names, as they are.
std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

std::shared_ptr<IMDNSResponder> HueMDNSService::get_responder() {
  static std::mutex mutex;
  static std::shared_ptr<IMDNSResponder> responder;
  std::lock_guard lock(mutex);
  if (!responder) {
    responder = std::make_shared<MDNSResponder>();
  }
  return responder;
}

HueMDNSService::HueMDNSService(std::shared_ptr<support::OperationalQueue> queue, int64_t processing_interval_ms,
                               std::shared_ptr<IMDNSResponder> responder)
    : processing_interval_ms_(processing_interval_ms),
      responder_(responder ? std::move(responder) : get_responder()),
      start_time_ns_(monotonic_ns()),
      executor_(std::move(queue)) {
  // Replies may run on another browser's thread as soon as the first browse has started, so
  // start_time_ns_ and the other members must be ready before this point.
  browse("_hue._tcp", "local.");
  browse("_hap._tcp", "local.");
  bool browsing = false;
  {
    std::lock_guard lock(mutex_);
    browsing = !browse_operations_.empty();
  }
  if (browsing) {
    executor_.execute([this] { process_events(); });
  }
  support::log_debug(LogComponent::Core, "HueMDNSService started.");
}

HueMDNSService::~HueMDNSService() {
  // The operations go first: that ends a processing step's wait at once, and a reply running
  // elsewhere is waited for. Then the processing loop stops.
  std::vector<MDNSOperationRef> operations;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the copy below: an operation is either in that copy or reaches
    // keep later and is released there.
    closing_ = true;
    operations.assign(browse_operations_.begin(), browse_operations_.end());
    operations.insert(operations.end(), other_operations_.begin(), other_operations_.end());
    browse_operations_.clear();
    other_operations_.clear();
  }
  for (const auto ref : operations) {
    responder_->deallocate(ref);
  }
  executor_.stop();
  support::log_debug(LogComponent::Core, "HueMDNSService stopped.");
}

std::map<std::string, HueMDNSServiceResult> HueMDNSService::get_results() {
  // Returns a copy, so the caller reads it without the lock while replies go on adding.
  std::lock_guard lock(mutex_);
  return results_;
}

// A reply may start an operation while the destructor runs. Once closing_ is set, nobody would
// collect a handle put into the set, so it goes back to the responder, outside the lock.
void HueMDNSService::keep(std::set<MDNSOperationRef>& set, MDNSOperationRef ref) {
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      set.insert(ref);
      return;
    }
  }
  responder_->deallocate(ref);
}

void HueMDNSService::browse(const char* type, const char* domain) {
  MDNSOperationRef ref = nullptr;
  const int32_t error = responder_->browse(&ref, 64, 0, type, domain, &HueMDNSService::browse_reply, this);
  if (error != kMDNSNoError) {
    support::log_warning(LogComponent::Core,
                         std::string("Unable start browsing ") + type + " [error: " + std::to_string(error) + "]");
    return;
  }
  keep(browse_operations_, ref);
}

void HueMDNSService::process_events() {
  int64_t timeout = processing_interval_ms_;
  responder_->process(timeout);
  // The step queues its successor instead of looping, so the executor can stop the chain between
  // two steps.
  executor_.execute([this] { process_events(); });
}

void HueMDNSService::on_browse_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                     const char* name, const char* type, const char* domain) {
  if (error != kMDNSNoError) {
    support::log_warning(LogComponent::Core, "HueMDNSService browse failure [ref: " + ref_text(ref) +
                                                 ", error: " + std::to_string(error) + "]");
    return;
  }
  support::log_debug(LogComponent::Core,
                     "HueMDNSService browse result ready [ref: " + ref_text(ref) + ", flags:" + std::to_string(flags) +
                         ", interface:" + std::to_string(interface_index) + ", name:" + text_or_empty(name) +
                         ", type:" + text_or_empty(type) + ", domain:" + text_or_empty(domain) + "]");
  // A removal is ignored: the instance, its resolve and an address already stored stay as they
  // are.
  if ((flags & kMDNSFlagAdd) == 0) {
    return;
  }
  // Joined for comparison only: "Bridge", "_hue._tcp." and "local." give
  // "bridge._hue._tcp..local.", and the doubled dot does not matter because the key is never sent.
  const std::string instance =
      lower_case(text_or_empty(name) + "." + text_or_empty(type) + "." + text_or_empty(domain));
  {
    std::lock_guard lock(mutex_);
    // insert tests and claims the instance in one locked step, so two announcements cannot both
    // start a resolve.
    if (closing_ || !resolved_instances_.insert(instance).second) {
      return;  // a re-announcement of an instance already being resolved
    }
  }
  MDNSOperationRef resolve = nullptr;
  if (responder_->resolve(&resolve, 0, 0, name, type, domain, &HueMDNSService::resolve_reply, this) == kMDNSNoError) {
    keep(other_operations_, resolve);
  } else {
    // Gives up the claim, so that the next announcement tries the resolve again.
    std::lock_guard lock(mutex_);
    resolved_instances_.erase(instance);
  }
}

void HueMDNSService::on_resolve_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                      const char* full_name, const char* host, uint16_t port, uint16_t txt_length) {
  if (error != kMDNSNoError) {
    support::log_warning(LogComponent::Core, "HueMDNSService resolve failure [ref: " + ref_text(ref) +
                                                 ", error: " + std::to_string(error) + "]");
    return;
  }
  support::log_debug(LogComponent::Core,
                     "HueMDNSService resolve result ready [ref: " + ref_text(ref) + ", flags:" + std::to_string(flags) +
                         ", interface:" + std::to_string(interface_index) + ", host:" + text_or_empty(host) +
                         ", port:" + std::to_string(port) + ", txt_len:" + std::to_string(txt_length) + "]");
  (void)full_name;
  const std::string host_key = lower_case(text_or_empty(host));
  MDNSOperationRef unused = nullptr;
  bool ask = false;
  {
    std::lock_guard lock(mutex_);
    // A first reply creates an empty entry here, so a first reply without a host name counts as
    // unchanged and is dropped.
    std::string& current = host_of_resolve_[ref];
    if (closing_ || current == host_key) {
      return;  // the host that this instance already names
    }
    // Example: two resolves name "a.local.", so its count is 2 and one query runs. The first moves
    // to "b.local.": a drops to 1 and keeps its query, b starts at 1 and is asked for. The second
    // moves too: a reaches 0 and its query ends, b rises to 2 without a new query.
    if (const auto old = host_queries_.find(current); old != host_queries_.end() && --old->second.resolves == 0) {
      unused = old->second.ref;
      // Taken out of the set here, since this method releases it below and the destructor must not
      // do so again.
      other_operations_.erase(unused);
      host_queries_.erase(old);
    }
    current = host_key;
    HostQuery& query = host_queries_[host_key];
    ask = query.resolves++ == 0;
  }
  if (unused != nullptr) {
    responder_->deallocate(unused);
  }
  if (!ask) {
    return;
  }
  MDNSOperationRef query = nullptr;
  if (responder_->query_record(&query, 0, interface_index, host, 1, 1, &HueMDNSService::query_record_reply, this) ==
      kMDNSNoError) {
    {
      std::lock_guard lock(mutex_);
      // Records the handle, so that a later change of host can end this query.
      if (const auto found = host_queries_.find(host_key); found != host_queries_.end()) {
        found->second.ref = query;
      }
    }
    keep(other_operations_, query);
    return;
  }
  std::lock_guard lock(mutex_);
  if (const auto found = host_queries_.find(host_key); found != host_queries_.end() && found->second.ref == nullptr) {
    host_queries_.erase(found);  // another resolve that names the host asks again
  }
}

void HueMDNSService::on_query_record_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index,
                                           int32_t error, const char* full_name, uint16_t type, uint16_t record_class,
                                           uint16_t length, const void* data, uint32_t ttl) {
  if (error != kMDNSNoError) {
    support::log_warning(LogComponent::Core, "HueMDNSService queryrecord failure [ref: << " + ref_text(ref) +
                                                 ", error: " + std::to_string(error) + "]");
    return;
  }
  support::log_debug(LogComponent::Core,
                     "HueMDNSService queryrecord result ready [ref: " + ref_text(ref) +
                         ", flags:" + std::to_string(flags) + ", interface:" + std::to_string(interface_index) +
                         ", fullname:" + text_or_empty(full_name) + ", record_type:" + std::to_string(type) +
                         ", record_class:" + std::to_string(record_class) +
                         ", record_data_len: " + std::to_string(length) + ", ttl: " + std::to_string(ttl) + "]");
  // Only an address record of exactly four bytes is an IPv4 address.
  if ((flags & kMDNSFlagAdd) == 0 || length != 4 || data == nullptr || full_name == nullptr) {
    return;
  }
  // The record carries the address in network order, so the bytes are printed as they come: 0A 00
  // 00 05 gives 10, 0, 0 and 5 with dots between.
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::string address = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                              std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
  // Integer division cuts to whole milliseconds: 1,234,567,890 ns give 1234 ms, stored as 1.234
  // seconds.
  const int64_t elapsed_ms = (monotonic_ns() - start_time_ns_) / 1'000'000;
  std::lock_guard lock(mutex_);
  // The key is the record name as received. A later answer for the same name replaces both the
  // address and the time.
  results_[full_name] = HueMDNSServiceResult{address, static_cast<double>(elapsed_ms) / 1000.0};
}

// The context is the browser that started the operation. The destructor releases its operations,
// and waits for their running replies, before the members go.
void HueMDNSService::browse_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                  const char* name, const char* type, const char* domain, void* context) {
  static_cast<HueMDNSService*>(context)->on_browse_reply(ref, flags, interface_index, error, name, type, domain);
}

void HueMDNSService::resolve_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                   const char* full_name, const char* host, uint16_t port, uint16_t txt_length,
                                   const unsigned char*, void* context) {
  static_cast<HueMDNSService*>(context)->on_resolve_reply(ref, flags, interface_index, error, full_name, host, port,
                                                          txt_length);
}

void HueMDNSService::query_record_reply(MDNSOperationRef ref, uint32_t flags, uint32_t interface_index, int32_t error,
                                        const char* full_name, uint16_t type, uint16_t record_class, uint16_t length,
                                        const void* data, uint32_t ttl, void* context) {
  static_cast<HueMDNSService*>(context)->on_query_record_reply(ref, flags, interface_index, error, full_name, type,
                                                               record_class, length, data, ttl);
}

}  // namespace discovery

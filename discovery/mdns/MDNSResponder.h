#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/mdns/IMDNSResponder.h"
#include "discovery/mdns/MdnsCore.h"

namespace support {
class SocketUdp;
}

namespace discovery {

// The process's mDNS responder: one core instance, its sockets on port 5353 (shared with any
// responder already running on the machine) and the operations of every browser. Safe for
// several browsers at once: operations may start and end on any thread, one thread at a time
// processes, and a release waits for a reply of its operation that another thread runs.
//
// Several operations may ask for the same name: the core asks once and every operation gets
// every answer, the ones already cached included. The cache is bounded: only answers that an
// operation asked for reach it, and at most kCacheLimit of them between two idle moments (a
// record that comes again counts again); when no operation is left the core starts afresh.
// The operations are bounded too: past kOperationLimit live ones a start fails for want of memory.
class MDNSResponder : public IMDNSResponder {
 public:
  static constexpr size_t kCacheLimit = 500;
  // A browser resolves what admitted pointers name and asks for what resolves name, one operation
  // each, so a search needs at most about twice the cache's answers.
  static constexpr size_t kOperationLimit = 2 * kCacheLimit + 24;

  MDNSResponder();
  ~MDNSResponder() override;

  void process(int64_t& timeout_ms) override;
  int32_t browse(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* service_type,
                 const char* domain, MDNSBrowseReply reply, void* context) override;
  int32_t resolve(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* instance_name,
                  const char* service_type, const char* domain, MDNSResolveReply reply, void* context) override;
  int32_t query_record(MDNSOperationRef* ref, uint32_t flags, uint32_t interface_index, const char* full_name,
                       uint16_t record_type, uint16_t record_class, MDNSQueryRecordReply reply, void* context) override;
  void deallocate(MDNSOperationRef ref) override;

  // Hands a datagram to the core as if it had arrived on the network (tests), then delivers
  // the replies it caused on the calling thread.
  void inject_datagram(const std::vector<uint8_t>& datagram, uint32_t source_ip_be = 0);
  // The number of answers admitted to the core's cache since it last started afresh.
  [[nodiscard]] size_t admitted_answers() const;
  // The datagrams that the core wants multicast now, as a processing step would send them (tests).
  [[nodiscard]] std::vector<std::vector<uint8_t>> due_datagrams();
  // Makes every question due at once, as if it had just been asked for, with what the cache knows
  // as its known answers (tests: the core's own retries wait whole seconds).
  void ask_again();

  struct Answer {
    std::string name;
    uint16_t type = 0;
    std::vector<uint8_t> rdata;
    std::string target;
    uint16_t port = 0;
    uint32_t ttl = 0;
    bool added = false;
  };

 private:
  using Key = std::pair<std::string, uint16_t>;  // name, record type
  enum class Kind { Browse, Resolve, Query };
  // The context holder of an operation: the responder that runs it and the caller's context.
  struct OpContext {
    MDNSResponder* responder = nullptr;
    void* context = nullptr;
  };
  // The operation records: what every operation has, then each kind's own.
  struct Operation;
  struct BrowseOp;
  struct ResolveOp;
  struct QueryOp;
  struct Pending {
    Key key;
    Answer answer;
    Operation* only_for = nullptr;  // a cached answer replayed to one new operation
  };

  int32_t start(std::shared_ptr<Operation> operation, MDNSOperationRef* ref);
  void subscribe(Operation* operation, const Key& key);
  void unsubscribe(Operation* operation, const Key& key);
  void deliver(std::unique_lock<std::mutex>& lock);
  // Hands one answer to one operation; each reply runs with the lock released.
  void handle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Operation>& operation, const Pending& pending);
  template <typename Reply>
  void call_reply(std::unique_lock<std::mutex>& lock, Operation& operation, Reply&& reply);
  // A browse's answer: a service pointer whose target names an instance of the browsed type.
  void found_instance(std::unique_lock<std::mutex>& lock, BrowseOp& operation, const Answer& answer);
  // A resolve replies once it holds both a service and a text answer.
  void on_resolve_answer(std::unique_lock<std::mutex>& lock, ResolveOp& operation, const Answer& answer);
  void on_query_answer(std::unique_lock<std::mutex>& lock, QueryOp& operation, const Answer& answer);
  void ensure_core();
  void open_sockets();
  void close_sockets();
  void send_due_queries();
  void receive(const std::vector<support::SocketUdp*>& sockets, const std::vector<bool>& readable);
  void input(const uint8_t* data, size_t size, uint32_t source_ip_be, uint16_t source_port);

  static Answer to_answer(const kv_mdns_answer& answer);
  static void on_core_answer(void* context, const kv_mdns_answer* answer);
  static int admit(void* context, const kv_mdns_answer* answer);

  mutable std::mutex mutex_;               // the core, the operations, the pending answers
  std::condition_variable delivery_done_;  // a reply returned, or processing ended

  std::unique_ptr<kv_mdns_core, void (*)(kv_mdns_core*)> core_;
  std::map<MDNSOperationRef, std::shared_ptr<Operation>> operations_;
  std::map<Key, std::set<Operation*>> questions_;
  std::map<Key, uint32_t> received_ttl_;
  std::set<std::string> expected_names_;  // instances and hosts that admitted answers point at
  std::deque<Pending> pending_;
  size_t admitted_ = 0;
  bool cache_full_logged_ = false;
  bool processing_ = false;  // a thread holds the sockets and delivers replies
  std::thread::id delivering_thread_;
  std::atomic<uint64_t> releases_{0};  // counts releases; a wait in process() ends when it changes

  std::unique_ptr<support::SocketUdp> receiver_;
  std::vector<std::unique_ptr<support::SocketUdp>> senders_;
  std::atomic<bool> sockets_stale_{true};  // set by any thread, acted on by the processing one
};

}  // namespace discovery

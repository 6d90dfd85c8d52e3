/*
 * Runs browse, resolve and record queries on one C mDNS core and the sockets that feed it. An
 * operation is turned into questions, which several operations may share; datagrams go through a
 * filter into the core, whose answers are queued and later handed to the replies. mutex_ guards
 * the core and the bookkeeping and is released around each reply. processing_ marks the one thread
 * that may deliver answers and use the sockets, which it does without the lock. The core exists
 * from the first operation until the last one is released.
 */
#include "discovery/mdns/MDNSResponder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "support/Logger.h"
#include "support/NetworkDelegate.h"
#include "support/SocketMethodDelegate.h"
#include "support/SocketUdpDelegator.h"

namespace discovery {

struct MDNSOperation {};

namespace {

using support::LogComponent;

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypePtr = 12;
constexpr uint16_t kTypeTxt = 16;
constexpr uint16_t kTypeSrv = 33;
constexpr uint16_t kClassInternet = 1;
constexpr const char* kGroup = "224.0.0.251";
constexpr uint16_t kPort = 5353;
constexpr size_t kMaxDatagram = 9000;
// Bounds what one socket can deliver in a step, so that steady traffic cannot keep answers and
// queries waiting.
constexpr int kMaxDatagramsPerStep = 64;
constexpr std::chrono::milliseconds kWaitSlice{50};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_no_case(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) {
    return false;
  }
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return lower(a) == lower(b); });
}

std::string with_trailing_dot(std::string name) {
  if (name.empty() || name.back() != '.') {
    name += '.';
  }
  return name;
}

// A name that the core can put on the wire: labels of 1 to 63 bytes, no escapes, and 255 bytes in
// all as written (each label's length byte and the final zero included).
constexpr size_t kLongestWireName = 255;

bool is_valid_dns_name(const std::string& text) {
  if (text.empty() || text == "." || text.find('\\') != std::string::npos) {
    return false;
  }
  const std::string name = with_trailing_dot(text);
  // In the dotted form each dot stands for one length byte, and the added 1 is the final zero:
  // "a.local." has 8 characters and takes 9 bytes.
  if (name.size() + 1 > kLongestWireName) {
    return false;
  }
  size_t begin = 0;
  while (begin < name.size()) {
    const size_t dot = name.find('.', begin);
    const size_t length = dot - begin;
    if (length == 0 || length > 63) {
      return false;
    }
    begin = dot + 1;
  }
  return true;
}

// "_name._tcp" or "_name._udp".
bool is_valid_service_type(const std::string& text) {
  if (!is_valid_dns_name(text)) {
    return false;
  }
  const std::string name = with_trailing_dot(text);
  const size_t first_dot = name.find('.');
  const std::string protocol = name.substr(first_dot + 1);
  std::string lowered;
  for (char c : protocol) {
    lowered += lower(c);
  }
  // For "_hue._tcp." the first dot is at 4 and the rest is "_tcp.". A first dot at 1 would be a
  // bare underscore, and further labels make the rest differ, so subtypes are refused.
  return name[0] == '_' && first_dot > 1 && (lowered == "_tcp." || lowered == "_udp.");
}

// The address as the four bytes of its wire form, held in a 32-bit value; 0 when it is no IPv4 text.
uint32_t ipv4_to_network_order(const std::string& address) {
  std::array<uint8_t, 4> bytes{};
  size_t part = 0;
  int value = 0;
  for (char c : address) {
    if (c == '.') {
      if (++part > 3) return 0;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 255) return 0;
      bytes[part] = static_cast<uint8_t>(value);
    } else {
      return 0;
    }
  }
  uint32_t result = 0;
  std::memcpy(&result, bytes.data(), sizeof(result));
  return result;
}

void core_log(const std::string& text) { kv_mdns_core_log_line(4, text.c_str()); }

// Swaps the bytes, which is network order on a little-endian host: 443 is 0x01BB and becomes
// 0xBB01.
uint16_t to_network_order(uint16_t port) { return static_cast<uint16_t>((port >> 8) | (port << 8)); }

// Compares content only: TTL and the added flag differ between a record and its removal. A service
// record is matched by target and port, the others also by their raw data.
bool same_record(const MDNSResponder::Answer& a, const MDNSResponder::Answer& b) {
  return a.target == b.target && a.port == b.port && (a.type == kTypeSrv || a.rdata == b.rdata);
}

}  // namespace

struct MDNSResponder::Operation : MDNSOperation {
  Operation(Kind k, MDNSResponder* responder, void* context) : kind(k), holder{responder, context} {}
  const Kind kind;
  const OpContext holder;
  std::vector<Key> keys;  // the questions it asks
  int in_delivery = 0;
  size_t replays = 0;  // entries of the pending answers meant for it alone
};

struct MDNSResponder::BrowseOp : Operation {
  BrowseOp(MDNSResponder* responder, MDNSBrowseReply r, void* context)
      : Operation(Kind::Browse, responder, context), reply(r) {}
  const MDNSBrowseReply reply;
  // The question, and the type and domain as handed back.
  std::string question;
  std::string type_text;
  std::string domain_text;
};

struct MDNSResponder::ResolveOp : Operation {
  ResolveOp(MDNSResponder* responder, MDNSResolveReply r, void* context)
      : Operation(Kind::Resolve, responder, context), reply(r) {}
  const MDNSResolveReply reply;
  // Copies of the answers that make one reply.
  std::optional<Answer> srv;
  std::optional<Answer> txt;
};

struct MDNSResponder::QueryOp : Operation {
  QueryOp(MDNSResponder* responder, MDNSQueryRecordReply r, void* context, uint16_t c)
      : Operation(Kind::Query, responder, context), reply(r), record_class(c) {}
  const MDNSQueryRecordReply reply;
  const uint16_t record_class;
};

MDNSResponder::MDNSResponder() : core_(nullptr, kv_mdns_core_free) {}

MDNSResponder::~MDNSResponder() {
  std::unique_lock lock(mutex_);
  // A running step uses the sockets without the lock, so they may not be closed before it ends.
  delivery_done_.wait(lock, [this] { return !processing_; });
  operations_.clear();
  questions_.clear();
  pending_.clear();
  core_.reset();
  lock.unlock();
  close_sockets();
}

// Needs mutex_. The counter, the TTLs and the expected names describe the cache of one core, so
// they restart with a new one.
void MDNSResponder::ensure_core() {
  if (!core_) {
    core_.reset(kv_mdns_core_new(&MDNSResponder::on_core_answer, this));
    admitted_ = 0;
    received_ttl_.clear();
    expected_names_.clear();
  }
}

// Registers the operation and its questions under one hold of the lock; *ref is written before the
// lock goes, so no reply can run while the caller's handle is still unset. No datagram is sent
// here, that is left to the next processing step.
int32_t MDNSResponder::start(std::shared_ptr<Operation> operation, MDNSOperationRef* ref) {
  // Every name that the core will write into a question is checked here, once: a name it cannot
  // write would make a question without a name, or one longer than a name may be.
  for (const auto& key : operation->keys) {
    if (!is_valid_dns_name(key.first)) {
      return kMDNSBadParam;
    }
  }
  std::unique_lock lock(mutex_);
  ensure_core();
  if (!core_ || operations_.size() >= kOperationLimit) {
    return kMDNSNoMemory;
  }
  if (operations_.empty()) {
    sockets_stale_ = true;  // a new search: take the interfaces as they are now
  }
  const MDNSOperationRef handle = operation.get();
  operations_.emplace(handle, operation);
  for (const auto& key : operation->keys) {
    subscribe(operation.get(), key);
  }
  *ref = handle;
  return kMDNSNoError;
}

// Needs mutex_. Operations with the same question share one query of the core, started for the
// first subscriber and stopped by unsubscribe with the last.
void MDNSResponder::subscribe(Operation* operation, const Key& key) {
  auto& subscribers = questions_[key];
  if (subscribers.empty()) {
    kv_mdns_core_start_query(core_.get(), key.first.c_str(), key.second);
  }
  subscribers.insert(operation);
  // What the core already knows reaches the new operation at the next processing step.
  struct Replay {
    MDNSResponder* self;
    Operation* operation;
    const Key* key;
  } replay{this, operation, &key};
  // The callback queues instead of replying, because mutex_ is held here. This is how a resolve
  // started by a browse reply gets the records that came along with the pointer.
  kv_mdns_core_list(
      core_.get(), key.first.c_str(), key.second,
      [](void* context, const kv_mdns_answer* answer) {
        auto* r = static_cast<Replay*>(context);
        Pending pending;
        pending.key = *r->key;
        pending.answer = to_answer(*answer);
        // A listed record is a present one, so it must not look like a removal even if its TTL
        // reads 0.
        pending.answer.added = true;
        pending.only_for = r->operation;
        ++r->operation->replays;
        r->self->pending_.push_back(std::move(pending));
      },
      &replay);
}

void MDNSResponder::unsubscribe(Operation* operation, const Key& key) {
  const auto found = questions_.find(key);
  if (found == questions_.end()) {
    return;
  }
  found->second.erase(operation);
  if (found->second.empty()) {
    questions_.erase(found);
    if (core_) {
      kv_mdns_core_stop_query(core_.get(), key.first.c_str(), key.second);
    }
  }
}

MDNSResponder::Answer MDNSResponder::to_answer(const kv_mdns_answer& answer) {
  Answer copy;
  copy.name = answer.name != nullptr ? answer.name : "";
  copy.type = answer.type;
  if (answer.rdata != nullptr && answer.rdata_length > 0) {
    copy.rdata.assign(answer.rdata, answer.rdata + answer.rdata_length);
  }
  copy.target = answer.target != nullptr ? answer.target : "";
  copy.port = answer.port;
  copy.ttl = answer.ttl_seconds;
  copy.added = answer.ttl_seconds != 0;
  return copy;
}

// The core calls this from inside calls made with mutex_ held, so it takes no lock and runs no
// reply; it only queues.
void MDNSResponder::on_core_answer(void* context, const kv_mdns_answer* answer) {
  auto* self = static_cast<MDNSResponder*>(context);
  Pending pending;
  pending.answer = to_answer(*answer);
  pending.key = Key{pending.answer.name, pending.answer.type};
  if (pending.answer.added) {
    // Uses the TTL as admit saw it in the datagram; the core's own value is only the fallback.
    if (const auto ttl = self->received_ttl_.find(pending.key); ttl != self->received_ttl_.end()) {
      pending.answer.ttl = ttl->second;
    }
  }
  self->pending_.push_back(std::move(pending));
}

// Decides for each received record whether the core may keep it: 1 keeps, 0 drops. Example: a
// browse asks for the pointer of "_hue._tcp.local." and is answered with the target
// "Bridge._hue._tcp.local.". That name becomes expected, so its service record passes although
// nobody asked; the service record's host becomes expected in turn, and its address record passes
// too. The order counts, since a record is checked against the names known at that moment.
int MDNSResponder::admit(void* context, const kv_mdns_answer* answer) {
  auto* self = static_cast<MDNSResponder*>(context);
  const Key key{answer->name, answer->type};
  // What nobody asked for never reaches the cache, except the records of an instance or a host
  // that an admitted answer points at: responders send those along, and the resolve and the
  // address query that follow then find them at once.
  const bool asked = self->questions_.count(key) != 0;
  const bool expected = (answer->type == kTypeSrv || answer->type == kTypeTxt || answer->type == kTypeA) &&
                        self->expected_names_.count(answer->name) != 0;
  if (!asked && !expected) {
    return 0;
  }
  // The core writes a cached pointer's or service's target back into its queries as a known
  // answer: a target that no question could carry is not kept.
  if (answer->target != nullptr && !is_valid_dns_name(answer->target)) {
    return 0;
  }
  if (answer->type == kTypeA && answer->rdata_length != 4) {
    return 0;
  }
  // A record that comes again counts as a new one: with the cache-flush bit the core removes and
  // adds it again, and every operation on its name hears of both. A goodbye adds nothing.
  if (answer->ttl_seconds != 0) {
    // The count grows with repeats too and falls only with a new core, so it bounds what one core
    // takes in overall. Removals do not count against it.
    if (self->admitted_ >= kCacheLimit) {
      if (!self->cache_full_logged_) {
        self->cache_full_logged_ = true;
        support::log_warning(LogComponent::Discovery, "MDNSResponder: cache full; further answers are dropped");
      }
      return 0;
    }
    ++self->admitted_;
    if ((answer->type == kTypePtr || answer->type == kTypeSrv) && answer->target != nullptr &&
        self->expected_names_.size() < kCacheLimit) {
      self->expected_names_.insert(answer->target);
    }
  }
  self->received_ttl_[key] = answer->ttl_seconds;
  return 1;
}

void MDNSResponder::input(const uint8_t* data, size_t size, uint32_t source_ip_be, uint16_t source_port) {
  if (core_) {
    kv_mdns_core_input(core_.get(), data, size, source_ip_be, source_port, &MDNSResponder::admit, this);
  }
}

// Needs the lock, and processing_ set by the caller. Runs until the queue is empty, including what
// replies add: a browse reply that starts a resolve can have it answered from the cache in the
// same call, and the address query after it as well.
void MDNSResponder::deliver(std::unique_lock<std::mutex>& lock) {
  // Lets deallocate recognise a release made from inside a reply.
  delivering_thread_ = std::this_thread::get_id();
  while (!pending_.empty()) {
    Pending pending = std::move(pending_.front());
    pending_.pop_front();
    // A copy with ownership: while the lock is open, the subscriber set may change and an
    // operation may be released.
    std::vector<std::shared_ptr<Operation>> targets;
    if (pending.only_for != nullptr) {
      if (const auto found = operations_.find(pending.only_for); found != operations_.end()) {
        --found->second->replays;
        targets.push_back(found->second);
      }
    } else if (const auto question = questions_.find(pending.key); question != questions_.end()) {
      for (Operation* operation : question->second) {
        targets.push_back(operations_.at(operation));
      }
    }
    for (const auto& operation : targets) {
      if (operations_.count(operation.get()) != 0) {  // not released by an earlier reply
        handle(lock, operation, pending);
      }
    }
  }
  delivering_thread_ = {};
}

void MDNSResponder::handle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Operation>& operation,
                           const Pending& pending) {
  // `operation` keeps the record alive while its reply runs.
  switch (operation->kind) {
    case Kind::Browse:
      found_instance(lock, static_cast<BrowseOp&>(*operation), pending.answer);
      return;
    case Kind::Resolve:
      on_resolve_answer(lock, static_cast<ResolveOp&>(*operation), pending.answer);
      return;
    case Kind::Query:
      on_query_answer(lock, static_cast<QueryOp&>(*operation), pending.answer);
      return;
  }
}

// Runs the reply without the lock, so it may start and release operations itself. What the reply
// is given must therefore not be data that another thread can change meanwhile.
template <typename Reply>
void MDNSResponder::call_reply(std::unique_lock<std::mutex>& lock, Operation& operation, Reply&& reply) {
  // Raised before the lock opens, so that a release from another thread sees the running reply and
  // waits.
  ++operation.in_delivery;
  lock.unlock();
  reply();
  lock.lock();
  --operation.in_delivery;
  delivery_done_.notify_all();
}

void MDNSResponder::found_instance(std::unique_lock<std::mutex>& lock, BrowseOp& operation, const Answer& answer) {
  if (answer.type != kTypePtr) {
    core_log("FoundInstance: Should not be called with rrtype " + std::to_string(answer.type) + " (not a PTR record)");
    return;
  }
  const std::string suffix = "." + operation.question;
  if (answer.target.size() <= suffix.size() || !ends_with_no_case(answer.target, suffix)) {
    core_log("FoundInstance: " + answer.name + " PTR " + answer.target +
             " received from network is not valid DNS-SD service pointer");
    return;
  }
  // With the question "_hue._tcp.local.", the target "Bridge._hue._tcp.local." gives "Bridge", in
  // the spelling of the sender.
  const std::string instance = answer.target.substr(0, answer.target.size() - suffix.size());
  const uint32_t flags = answer.added ? kMDNSFlagAdd : kMDNSFlagRemoved;
  call_reply(lock, operation, [&] {
    operation.reply(&operation, flags, 0, kMDNSNoError, instance.c_str(), operation.type_text.c_str(),
                    operation.domain_text.c_str(), operation.holder.context);
  });
}

// Replies once both records are there and again on each later one, so a changed host is reported
// with the text record last seen. A removal makes no reply.
void MDNSResponder::on_resolve_answer(std::unique_lock<std::mutex>& lock, ResolveOp& operation, const Answer& answer) {
  if (answer.type != kTypeSrv && answer.type != kTypeTxt) {
    return;
  }
  std::optional<Answer>& slot = answer.type == kTypeSrv ? operation.srv : operation.txt;
  if (!answer.added) {
    // When a record is replaced, the removal of the old one may come after the new one; comparing
    // the content keeps the new one in place.
    if (slot && same_record(*slot, answer)) {
      slot.reset();
    }
    return;
  }
  slot = answer;
  if (!operation.srv || !operation.txt) {
    return;
  }
  const Answer srv = *operation.srv;
  const Answer txt = *operation.txt;
  call_reply(lock, operation, [&] {
    operation.reply(&operation, 0, 0, kMDNSNoError, srv.name.c_str(), srv.target.c_str(), to_network_order(srv.port),
                    static_cast<uint16_t>(txt.rdata.size()), txt.rdata.data(), operation.holder.context);
  });
}

void MDNSResponder::on_query_answer(std::unique_lock<std::mutex>& lock, QueryOp& operation, const Answer& answer) {
  if (answer.type == kTypeA && answer.rdata.size() != 4) {
    return;  // an address record must carry four bytes
  }
  const uint32_t flags = answer.added ? kMDNSFlagAdd : kMDNSFlagRemoved;
  call_reply(lock, operation, [&] {
    operation.reply(&operation, flags, 0, kMDNSNoError, answer.name.c_str(), answer.type, operation.record_class,
                    static_cast<uint16_t>(answer.rdata.size()), answer.rdata.data(), answer.added ? answer.ttl : 0,
                    operation.holder.context);
  });
}

int32_t MDNSResponder::browse(MDNSOperationRef* ref, uint32_t /*flags*/, uint32_t /*interface_index*/,
                              const char* service_type, const char* domain, MDNSBrowseReply reply, void* context) {
  if (ref == nullptr || service_type == nullptr || !is_valid_service_type(service_type)) {
    return kMDNSBadParam;
  }
  const std::string domain_text = (domain == nullptr || *domain == '\0') ? "local." : with_trailing_dot(domain);
  if (!is_valid_dns_name(domain_text)) {
    return kMDNSBadParam;
  }
  auto operation = std::make_shared<BrowseOp>(this, reply, context);
  operation->type_text = with_trailing_dot(service_type);
  operation->domain_text = domain_text;
  // For "_hue._tcp" and no domain this is "_hue._tcp.local.", the suffix that found_instance later
  // cuts off.
  operation->question = operation->type_text + domain_text;
  operation->keys = {Key{operation->question, kTypePtr}};
  return start(std::move(operation), ref);
}

int32_t MDNSResponder::resolve(MDNSOperationRef* ref, uint32_t /*flags*/, uint32_t /*interface_index*/,
                               const char* instance_name, const char* service_type, const char* domain,
                               MDNSResolveReply reply, void* context) {
  if (ref == nullptr || instance_name == nullptr || service_type == nullptr || domain == nullptr) {
    return kMDNSBadParam;
  }
  const std::string instance = instance_name;
  // The core writes names label by label, split at ".": an instance label holding one cannot be asked for.
  if (instance.empty() || instance.size() > 63 || instance.find('.') != std::string::npos ||
      !is_valid_service_type(service_type) || *domain == '\0' || !is_valid_dns_name(domain)) {
    return kMDNSBadParam;
  }
  // "Bridge", "_hue._tcp" and "local" make "Bridge._hue._tcp.local.". A backslash in the instance,
  // or a name that is too long as a whole, is refused by start.
  const std::string full_name = instance + "." + with_trailing_dot(service_type) + with_trailing_dot(domain);
  auto operation = std::make_shared<ResolveOp>(this, reply, context);
  operation->keys = {Key{full_name, kTypeSrv}, Key{full_name, kTypeTxt}};
  return start(std::move(operation), ref);
}

int32_t MDNSResponder::query_record(MDNSOperationRef* ref, uint32_t /*flags*/, uint32_t /*interface_index*/,
                                    const char* full_name, uint16_t record_type, uint16_t record_class,
                                    MDNSQueryRecordReply reply, void* context) {
  // The core asks in class IN only.
  if (ref == nullptr || full_name == nullptr || *full_name == '\0' || record_class != kClassInternet) {
    return kMDNSBadParam;
  }
  auto operation = std::make_shared<QueryOp>(this, reply, context, record_class);
  operation->keys = {Key{with_trailing_dot(full_name), record_type}};
  return start(std::move(operation), ref);
}

// Restarts each question in the core while its subscribers stay registered; what becomes due is
// sent by a processing step.
void MDNSResponder::ask_again() {
  std::lock_guard lock(mutex_);
  if (!core_) {
    return;
  }
  for (const auto& [key, subscribers] : questions_) {
    kv_mdns_core_stop_query(core_.get(), key.first.c_str(), key.second);
    kv_mdns_core_start_query(core_.get(), key.first.c_str(), key.second);
  }
}

void MDNSResponder::deallocate(MDNSOperationRef ref) {
  std::unique_lock lock(mutex_);
  const auto found = operations_.find(ref);
  if (found == operations_.end()) {
    return;
  }
  const std::shared_ptr<Operation> operation = found->second;
  operations_.erase(found);
  if (operation->replays > 0) {
    // only_for is a bare address that a new operation could get again, so the entries for this one
    // must go now.
    std::erase_if(pending_, [&](const Pending& p) { return p.only_for == operation.get(); });
  }
  for (const auto& key : operation->keys) {
    unsubscribe(operation.get(), key);
  }
  // Ends the waits in process, which compare this counter with the value they started from; it is
  // read there without the lock too.
  ++releases_;
  delivery_done_.notify_all();
  // A reply may release its own operation. Waiting for that reply to end on the thread that runs
  // it would never finish.
  if (delivering_thread_ != std::this_thread::get_id()) {
    delivery_done_.wait(lock, [&] { return operation->in_delivery == 0; });
  }
  if (operations_.empty()) {
    // Idle: the cache starts afresh with the next operation, and the sockets close.
    pending_.clear();
    core_.reset();
    cache_full_logged_ = false;
    // Closing works without the lock, so processing_ is taken meanwhile and no step can open or
    // use the sockets. A step already running owns them and must not lose them here.
    if (!processing_) {
      processing_ = true;
      lock.unlock();
      close_sockets();
      lock.lock();
      processing_ = false;
      delivery_done_.notify_all();
    }
  }
}

// For the thread that has set processing_, or the destructor; mutex_ is not held. Marks the
// sockets stale, so the next step with an operation opens them again.
void MDNSResponder::close_sockets() {
  if (receiver_) {
    receiver_->close();
  }
  receiver_.reset();
  senders_.clear();
  sockets_stale_ = true;
}

void MDNSResponder::open_sockets() {
  close_sockets();
  // Cleared after close_sockets, which sets it. A failed opening leaves it cleared, so it is not
  // repeated at every step.
  sockets_stale_ = false;
  std::vector<support::NetworkInterface> interfaces;
  for (auto& i : support::get_network_interfaces()) {
    if (i.usable() && i.ip_version == support::NetworkInterface::kIPv4) {
      interfaces.push_back(std::move(i));
    }
  }
  if (interfaces.empty()) {
    support::log_warning(LogComponent::Discovery, "MDNSResponder: no usable network interface");
    return;
  }
  auto receiver = std::make_unique<support::SocketUdpDelegator>(support::Endpoint{"0.0.0.0", kPort});
  receiver->set_reuse_address(true);
  receiver->set_reuse_port(true);
  if (receiver->bind() != 0) {
    support::log_warning(LogComponent::Discovery, "MDNSResponder: cannot bind port 5353");
    return;
  }
  for (const auto& i : interfaces) {
    if (!receiver->join_multicast_group(kGroup, i.ip)) {
      support::log_warning(LogComponent::Discovery, "MDNSResponder: cannot join the mDNS group on " + i.ip);
      continue;
    }
    // A socket bound to the interface's own address sends out of that interface.
    auto sender = std::make_unique<support::SocketUdpDelegator>(support::Endpoint{i.ip, kPort});
    sender->set_reuse_address(true);
    sender->set_reuse_port(true);
    if (sender->bind() == 0) {
      sender->set_multicast_ttl(255);
      senders_.push_back(std::move(sender));
    }
  }
  // A set receiver_ therefore means that at least one interface can send too; process tests
  // nothing else.
  if (!senders_.empty()) {
    receiver_ = std::move(receiver);
  }
}

// Takes the datagrams out under the lock, so the sending can go on without it. At most 16 are
// taken per call; the rest stays for the next one.
std::vector<std::vector<uint8_t>> MDNSResponder::due_datagrams() {
  std::vector<std::vector<uint8_t>> datagrams;
  std::lock_guard lock(mutex_);
  if (!core_) {
    return datagrams;
  }
  std::array<uint8_t, kMaxDatagram> buffer{};
  for (int i = 0; i < 16; ++i) {
    const size_t size = kv_mdns_core_output(core_.get(), buffer.data(), buffer.size());
    if (size == 0) {
      break;
    }
    datagrams.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return datagrams;
}

void MDNSResponder::send_due_queries() {
  const std::vector<std::vector<uint8_t>> datagrams = due_datagrams();
  for (const auto& datagram : datagrams) {
    for (const auto& sender : senders_) {
      const int sent = sender->send_to(datagram.data(), datagram.size(), support::Endpoint{kGroup, kPort});
      support::log_debug(LogComponent::Discovery, "MDNSResponder: sent " + std::to_string(sent) + " of " +
                                                      std::to_string(datagram.size()) + " bytes from " +
                                                      sender->local_endpoint().address);
    }
  }
}

// One step: deliver what is queued, open the sockets if needed, send, wait, receive, send again,
// deliver again. One thread at a time does this for all operations.
void MDNSResponder::process(int64_t& timeout_ms) {
  const auto interval = std::chrono::milliseconds(std::max<int64_t>(timeout_ms, 0));
  std::unique_lock lock(mutex_);
  if (processing_) {
    // Another browser's thread is processing for everybody; wait for it at most one interval.
    delivery_done_.wait_for(lock, interval, [this] { return !processing_; });
    return;
  }
  processing_ = true;
  deliver(lock);
  const bool active = !operations_.empty();
  const bool reopen = active && sockets_stale_;
  lock.unlock();

  if (reopen) {
    open_sockets();
  }
  if (!active || !receiver_) {
    // Nothing to wait on: pause for the interval instead of spinning (a release ends the pause).
    lock.lock();
    processing_ = false;
    delivery_done_.notify_all();
    const uint64_t releases = releases_.load();
    delivery_done_.wait_for(lock, interval, [&] { return releases_.load() != releases; });
    return;
  }

  send_due_queries();
  int64_t wait_ms = timeout_ms;
  {
    std::lock_guard core_lock(mutex_);
    if (core_) {
      // The wait ends no later than the core next has something to do, its value counted as at
      // least 1 ms: with a timeout of 500, a core value of 120 gives 120 and 0 gives 1.
      wait_ms = std::min(wait_ms, std::max<int64_t>(kv_mdns_core_sleep_ms(core_.get()), 1));
    }
  }
  // The senders have the same port, so datagrams sent to an interface's own address can arrive at
  // them. receive relies on the same order in sockets and readable.
  std::vector<support::SocketUdp*> sockets{receiver_.get()};
  for (const auto& sender : senders_) {
    sockets.push_back(sender.get());
  }
  // The wait is cut into short slices so that a release (a browser going away) ends it early.
  const uint64_t releases = releases_.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  std::vector<bool> readable;
  int ready = 0;
  while (ready == 0 && releases_.load() == releases) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    // A wait of 120 ms is made of slices of 50, 50 and about 20 ms; a result of 0 lets the loop go
    // on with the next slice.
    ready = support::get_socket_method_delegate()->select(sockets, std::min(left, kWaitSlice), readable);
  }
  if (ready < 0) {
    // A failing wait is not retried at once: the step pauses for its whole interval (a release
    // ends the pause), and the sockets are made again at the next step.
    sockets_stale_ = true;
    std::unique_lock pause(mutex_);
    delivery_done_.wait_for(pause, interval, [&] { return releases_.load() != releases; });
  } else if (ready > 0) {
    receive(sockets, readable);
  }
  send_due_queries();

  lock.lock();
  deliver(lock);
  processing_ = false;
  const bool idle = operations_.empty();
  delivery_done_.notify_all();
  if (idle) {
    // Set again under the same hold of the lock, so no other thread can slip in before the sockets
    // are closed.
    processing_ = true;
    lock.unlock();
    close_sockets();
    lock.lock();
    processing_ = false;
    delivery_done_.notify_all();
  }
}

void MDNSResponder::receive(const std::vector<support::SocketUdp*>& sockets, const std::vector<bool>& readable) {
  std::vector<uint8_t> buffer(kMaxDatagram);
  for (size_t s = 0; s < sockets.size() && s < readable.size(); ++s) {
    if (!readable[s]) {
      continue;
    }
    // Reads without waiting until the socket gives nothing more or the limit is reached; the rest
    // is left for a later step.
    for (int n = 0; n < kMaxDatagramsPerStep; ++n) {
      support::Endpoint from;
      const int size = sockets[s]->receive_from(buffer.data(), buffer.size(), std::chrono::milliseconds(0), from);
      if (size <= 0) {
        break;
      }
      support::log_debug(LogComponent::Discovery, "MDNSResponder: received " + std::to_string(size) + " bytes from " +
                                                      from.address + ":" + std::to_string(from.port));
      const uint32_t source = ipv4_to_network_order(from.address);
      // Locked for each datagram, so that other threads can start or release operations in
      // between.
      std::lock_guard lock(mutex_);
      input(buffer.data(), static_cast<size_t>(size), source, from.port);
    }
  }
}

// Takes a datagram as if it had come from the mDNS port and has its answers delivered before it
// returns. Not from inside a reply: the wait for processing_ would then wait for its own thread.
void MDNSResponder::inject_datagram(const std::vector<uint8_t>& datagram, uint32_t source_ip_be) {
  std::unique_lock lock(mutex_);
  input(datagram.data(), datagram.size(), source_ip_be, kPort);
  delivery_done_.wait(lock, [this] { return !processing_; });
  processing_ = true;
  deliver(lock);
  processing_ = false;
  delivery_done_.notify_all();
}

// Counts since the present core was made, repeats included; it is not the number of records in the
// cache now.
size_t MDNSResponder::admitted_answers() const {
  std::lock_guard lock(mutex_);
  return admitted_;
}

}  // namespace discovery

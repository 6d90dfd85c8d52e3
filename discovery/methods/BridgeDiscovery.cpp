/*
 * Runs a bridge search from request to report. search() turns the option bits into method objects,
 * wraps them in a task and runs that as a job. A search that completes goes through
 * on_search_done(), a cancelled one through stop(), and both send a finished event and then post
 * the results to the executor. The recursive mutex_ guards the current job, request and callback.
 * The method factory and the event function are process-wide, each behind its own mutex, and an
 * object reads the event function once, in its constructor.
 */
#include "discovery/methods/BridgeDiscovery.h"

#include <array>
#include <mutex>
#include <random>
#include <utility>

#include "discovery/methods/BridgeDiscoveryEventNotifier.h"
#include "discovery/methods/BridgeDiscoveryIpscan.h"
#include "discovery/methods/BridgeDiscoveryMDNS.h"
#include "discovery/methods/BridgeDiscoveryNupnp.h"
#include "discovery/methods/BridgeDiscoveryUpnp.h"
#include "platform/SystemRandom.h"
#include "support/Logger.h"
#include "support/OperationalQueue.h"

namespace discovery {
namespace {

using support::LogComponent;

// The order in which methods are put into the task, whatever the bits in the mask: a mask of UPNP
// and MDNS gives mDNS first, then UPnP.
constexpr std::array<IBridgeDiscovery::Option, 4> kMethodOrder = {IBridgeDiscovery::MDNS, IBridgeDiscovery::IPSCAN,
                                                                  IBridgeDiscovery::UPNP, IBridgeDiscovery::NUPNP};

// Function-local statics are built on first use, under the language's own lock, so the setters
// also work during static initialisation of other files.
std::mutex& factory_mutex() {
  static std::mutex mutex;
  return mutex;
}
// Starts with the built-in factory, and the setter replaces an empty one, so the slot always holds
// something callable.
BridgeDiscoveryMethodFactory& factory_slot() {
  static BridgeDiscoveryMethodFactory factory = create_bridge_discovery_method;
  return factory;
}
std::mutex& event_mutex() {
  static std::mutex mutex;
  return mutex;
}
BridgeDiscoveryEventCallback& event_slot() {
  static BridgeDiscoveryEventCallback callback;
  return callback;
}

}  // namespace

std::unique_ptr<IBridgeDiscoveryMethod> create_bridge_discovery_method(
    IBridgeDiscovery::Option option, const RequestId& request_id,
    std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier) {
  switch (option) {
    case IBridgeDiscovery::UPNP:
      return std::make_unique<BridgeDiscoveryUpnp>(request_id, std::move(notifier));
    case IBridgeDiscovery::IPSCAN:
      return std::make_unique<BridgeDiscoveryIpscan>(request_id, std::move(notifier));
    case IBridgeDiscovery::NUPNP:
      return std::make_unique<BridgeDiscoveryNupnp>(request_id, std::move(notifier));
    case IBridgeDiscovery::MDNS:
      return std::make_unique<BridgeDiscoveryMDNS>(request_id, std::move(notifier));
  }
  // Reached by a value that is not exactly one option, such as two bits combined. Without a
  // default case, compilers can warn when a new option is not handled.
  return nullptr;
}

std::unique_ptr<IBridgeDiscoveryMethod> make_bridge_discovery_method(
    IBridgeDiscovery::Option option, const RequestId& request_id,
    std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier) {
  // The factory is called on a copy, after the lock is released, so it may itself call the getter
  // or setter without a deadlock.
  const auto factory = get_bridge_discovery_method_factory();
  return factory ? factory(option, request_id, std::move(notifier)) : nullptr;
}

BridgeDiscoveryMethodFactory get_bridge_discovery_method_factory() {
  std::lock_guard lock(factory_mutex());
  return factory_slot();
}

void set_bridge_discovery_method_factory(BridgeDiscoveryMethodFactory factory) {
  std::lock_guard lock(factory_mutex());
  factory_slot() = factory ? std::move(factory) : BridgeDiscoveryMethodFactory(create_bridge_discovery_method);
}

BridgeDiscoveryEventCallback get_bridge_discovery_event_callback() {
  std::lock_guard lock(event_mutex());
  return event_slot();
}

void set_bridge_discovery_event_callback(BridgeDiscoveryEventCallback callback) {
  std::lock_guard lock(event_mutex());
  event_slot() = std::move(callback);
}

// services_ is the first member, so it is acquired before the dispatcher is asked for and released
// after the other members are gone.
BridgeDiscovery::BridgeDiscovery()
    : services_(support::acquire_process_services()), executor_(support::OperationalQueue::dispatcher()) {
  auto callback = get_bridge_discovery_event_callback();
  if (!callback) {
    support::log_warning(LogComponent::Discovery, "BridgeDiscovery: No event notifier set");
    // A function that does nothing stands in, so the search code can notify without asking whether
    // anyone listens.
    callback = [](const std::string&, const BridgeDiscoveryEventAttributes&) {};
  }
  notifier_ = std::make_shared<BridgeDiscoveryEventNotifier>(std::move(callback));
}

BridgeDiscovery::~BridgeDiscovery() {
  support::log_debug(LogComponent::Discovery, "BridgeDiscovery: destructor");
  // The job's completion captures this, so the guard is invalidated before anything it uses is
  // torn down.
  guard_.invalidate();
  // This may still post a STOPPED result; the executor stop that follows drops it if it has not
  // started, so a caller cannot count on a last callback.
  stop();
  // What was posted and has not started is dropped; a running callback finishes first.
  executor_.stop();
  // Locked only now, because a callback that the executor stop waits for may itself call search(),
  // stop() or is_searching(), which need mutex_.
  std::lock_guard lock(mutex_);
  job_.reset();
}

BridgeDiscovery::Request BridgeDiscovery::create_request() {
  // The generator is shared by all searches in the process and seeded once; it is not thread-safe
  // by itself, so drawing from it needs this mutex.
  static std::mutex mutex;
  static std::mt19937_64 generator = [] {
    std::array<uint8_t, 32> seed_bytes{};
    if (!platform::SystemRandomBytes(seed_bytes.data(), seed_bytes.size())) {
      seed_bytes[0] = static_cast<uint8_t>(now_ticks());
    }
    std::seed_seq seed(seed_bytes.begin(), seed_bytes.end());
    return std::mt19937_64(seed);
  }();
  Request request;
  {
    std::lock_guard lock(mutex);
    // Two 64-bit words fill the 16 bytes, lowest byte first: a word of 0x0102030405060708 puts
    // 0x08 at id[i] and 0x01 at id[i + 7].
    for (size_t i = 0; i < request.id.size(); i += 8) {
      uint64_t word = generator();
      for (size_t b = 0; b < 8; ++b) {
        request.id[i + b] = static_cast<uint8_t>(word >> (8 * b));
      }
    }
  }
  // The low four bits stay random and the high four are fixed, so 0xab becomes 0x4b; the next line
  // keeps six bits, so 0xff becomes 0xbf.
  request.id[6] = static_cast<uint8_t>((request.id[6] & 0x0f) | 0x40);  // version 4
  request.id[8] = static_cast<uint8_t>((request.id[8] & 0x3f) | 0x80);  // RFC 4122 variant
  request.start_ticks = now_ticks();
  return request;
}

// Reads request_, which must be set before the call. Bits outside the four options are ignored, so
// a mask with none of them gives an empty list.
std::vector<std::unique_ptr<IBridgeDiscoveryMethod>> BridgeDiscovery::create_methods(uint32_t option_mask) {
  std::vector<std::unique_ptr<IBridgeDiscoveryMethod>> methods;
  for (const auto option : kMethodOrder) {
    if ((option_mask & option) == 0) {
      continue;
    }
    auto method = make_bridge_discovery_method(option, request_->id, notifier_);
    if (method) {
      methods.push_back(std::move(method));
    } else {
      // One option without a method does not end the search; the others still run.
      support::log_debug(LogComponent::Discovery,
                         "BridgeDiscovery: nullptr provided as search method" + std::to_string(option));
    }
  }
  return methods;
}

// Callers hold mutex_ or run inside the job's completion, so the user's callback is queued rather
// than called here. The lambda is mutable so that it can move the results out.
void BridgeDiscovery::post(Callback callback, BridgeDiscoveryResultList results, ReturnCode code) {
  executor_.execute([callback = std::move(callback), results = std::move(results), code]() mutable {
    callback(std::move(results), code);
  });
}

void BridgeDiscovery::search(uint32_t option_mask, Callback callback) {
  // Held for the whole start, so two threads cannot both find the object idle. is_searching()
  // locks it again, which is why the mutex is recursive.
  std::lock_guard lock(mutex_);
  if (!callback) {
    support::log_warning(LogComponent::Discovery, "BridgeDiscovery: empty callback provided ");
    return;
  }
  if (is_searching()) {
    support::log_debug(LogComponent::Discovery,
                       "BridgeDiscovery: trying to start a search while a search is already in progress");
    // The running search keeps its job, request and callback; only the new caller hears BUSY.
    post(std::move(callback), {}, BUSY);
    return;
  }
  request_ = create_request();
  auto methods = create_methods(option_mask);
  if (methods.empty()) {
    support::log_debug(LogComponent::Discovery, "BridgeDiscovery: no discovery methods provided");
    post(std::move(callback), {}, NO_METHODS);
    return;
  }
  // Sent before the job runs, so it comes ahead of the events its methods send through the same
  // notifier. BUSY and NO_METHODS searches send no started event.
  notifier_->notify_discovery_started({request_->id});
  support::log_debug(LogComponent::Discovery, "BridgeDiscovery: start searching");
  job_ = std::make_shared<support::Job<BridgeDiscoveryTask>>(std::make_shared<BridgeDiscoveryTask>(std::move(methods)));
  // Kept for stop(). The completion below has its own copies of callback and request, so a later
  // search that replaces the members cannot change what it reports.
  callback_ = callback;
  job_->run(guard_.wrap(
      [this, callback, request = *request_](BridgeDiscoveryTask& task) { on_search_done(task, request, callback); }));
}

void BridgeDiscovery::search(Callback callback) { search(kDefaultDiscoveryMask, std::move(callback)); }

void BridgeDiscovery::search(IBridgeDiscoveryCallback* callback) { search(kDefaultDiscoveryMask, callback); }

void BridgeDiscovery::search(uint32_t option_mask, IBridgeDiscoveryCallback* callback) {
  // Checked before wrapping, because the lambda below is never empty and would get past the check
  // in the main overload.
  if (callback == nullptr) {
    support::log_warning(LogComponent::Discovery, "BridgeDiscovery: no callback defined ");
    return;
  }
  search(option_mask, [callback](BridgeDiscoveryResultList results, ReturnCode code) { (*callback)(results, code); });
}

bool BridgeDiscovery::is_searching() {
  std::lock_guard lock(mutex_);
  return job_ && job_->is_running();
}

// Takes no lock: stop() holds mutex_ while it waits for the job. It works from the request and
// callback it was handed, not from the members.
void BridgeDiscovery::on_search_done(BridgeDiscoveryTask& task, const Request& request, const Callback& callback) {
  auto results = task.get_results();
  notifier_->notify_discovery_finished(
      {request.id, seconds_since(request.start_ticks), BridgeDiscoveryStatus::SUCCESS});
  post(callback, std::move(results), SUCCESS);
}

void BridgeDiscovery::stop() {
  std::lock_guard lock(mutex_);
  support::log_debug(LogComponent::Discovery, "BridgeDiscovery: stopping search");
  // With no job, or when cancel() returns false, neither an event nor a STOPPED result is sent
  // from here.
  if (!job_ || !job_->cancel()) {
    return;
  }
  const Callback callback = callback_;
  // Waits for the job before reading the task, so the bridges found up to the stop are handed over
  // with STOPPED.
  job_->wait();
  auto results = job_->get_task().get_results();
  const Request request = request_.value_or(Request{});
  notifier_->notify_discovery_finished(
      {request.id, seconds_since(request.start_ticks), BridgeDiscoveryStatus::CANCELLED});
  post(callback, std::move(results), STOPPED);
}

}  // namespace discovery

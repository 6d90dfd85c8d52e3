// The mDNS method's pieces without a network: the browser over a scripted responder, and the
// task over a fixed browser and a check that confirms every address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discovery/mdns/HueMDNSService.h"
#include "discovery/methods/BridgeDiscoveryEventNotifier.h"
#include "discovery/methods/BridgeDiscoveryMDNSTask.h"
#include "support/Job.h"
#include "support/OperationalQueue.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;
using kvtest::SearchRecorder;

// Answers every operation at the next processing step, as a network with one bridge would:
// both service types name the instance "Bridge" (and "_hue._tcp" also withdraws "Gone"), every
// resolve names the host "bridge.local." on interface 3, and every address query gets a
// withdrawn record, a record of three bytes and then 10.0.0.7.
class ScriptedResponder : public IMDNSResponder {
 public:
  struct Started {
    std::string what;  // "browse <type> <domain> <flags>", "resolve <name> <type> <domain>", "query <name> ..."
    MDNSOperationRef ref;
  };

  void process(int64_t& timeout_ms) override {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      due.swap(due_);
    }
    for (auto& reply : due) reply();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(timeout_ms, 2)));
  }
  int32_t browse(MDNSOperationRef* ref, uint32_t flags, uint32_t, const char* type, const char* domain,
                 MDNSBrowseReply reply, void* context) override {
    if (fail_browse_ == type) return kMDNSBadParam;
    const auto r = start("browse " + std::string(type) + " " + domain + " " + std::to_string(flags), ref);
    const std::string t = type;
    later([=] {
      if (t == "_hue._tcp") reply(r, kMDNSFlagRemoved, 0, 0, "Gone", t.c_str(), "local.", context);
      reply(r, kMDNSFlagAdd, 0, 0, "Bridge", t.c_str(), "local.", context);
    });
    return kMDNSNoError;
  }
  int32_t resolve(MDNSOperationRef* ref, uint32_t, uint32_t, const char* name, const char* type, const char* domain,
                  MDNSResolveReply reply, void* context) override {
    const auto r = start("resolve " + std::string(name) + " " + type + " " + domain, ref);
    const std::string full = std::string(name) + "." + type + "." + domain;
    later([=] { reply(r, 0, 3, 0, full.c_str(), "bridge.local.", 0x5000, 0, nullptr, context); });
    return kMDNSNoError;
  }
  int32_t query_record(MDNSOperationRef* ref, uint32_t, uint32_t interface_index, const char* name, uint16_t type,
                       uint16_t record_class, MDNSQueryRecordReply reply, void* context) override {
    const auto r = start("query " + std::string(name) + " on " + std::to_string(interface_index) + " type " +
                             std::to_string(type) + " class " + std::to_string(record_class),
                         ref);
    const std::string host = name;
    later([=] {
      static const uint8_t kOld[4] = {10, 0, 0, 9};
      static const uint8_t kShort[3] = {10, 0, 0};
      static const uint8_t kAddress[4] = {10, 0, 0, 7};
      reply(r, kMDNSFlagRemoved, 3, 0, host.c_str(), 1, 1, 4, kOld, 0, context);
      reply(r, kMDNSFlagAdd, 3, 0, host.c_str(), 1, 1, 3, kShort, 120, context);
      reply(r, kMDNSFlagAdd, 3, 0, host.c_str(), 1, 1, 4, kAddress, 120, context);
    });
    return kMDNSNoError;
  }
  void deallocate(MDNSOperationRef ref) override {
    std::lock_guard lock(mutex_);
    released_.push_back(ref);
  }

  void fail_browse(std::string type) { fail_browse_ = std::move(type); }
  std::vector<Started> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<MDNSOperationRef> released() {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  MDNSOperationRef start(std::string what, MDNSOperationRef* ref) {
    std::lock_guard lock(mutex_);
    *ref = reinterpret_cast<MDNSOperationRef>(static_cast<uintptr_t>(started_.size() + 1) * 16);
    started_.push_back({std::move(what), *ref});
    return *ref;
  }
  void later(std::function<void()> reply) {
    std::lock_guard lock(mutex_);
    due_.push_back(std::move(reply));
  }

  std::mutex mutex_;
  std::string fail_browse_;
  std::vector<std::function<void()>> due_;
  std::vector<Started> started_;
  std::vector<MDNSOperationRef> released_;
};

TEST(HueMDNSService, BrowsesBothTypesResolvesEachInstanceAndKeepsOneAddressPerHost) {
  auto responder = std::make_shared<ScriptedResponder>();
  std::map<std::string, HueMDNSServiceResult> results;
  {
    HueMDNSService browser(support::OperationalQueue::create(), 1000, responder);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((responder->started().size() < 5 || browser.get_results().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    results = browser.get_results();
  }
  std::vector<std::string> started;
  std::set<MDNSOperationRef> refs;
  for (const auto& s : responder->started()) {
    started.push_back(s.what);
    refs.insert(s.ref);
  }
  // The withdrawn instance is not resolved; each service type's instance is, to one host, which
  // is asked for once.
  EXPECT_EQ(started, (std::vector<std::string>{
                         "browse _hue._tcp local. 64",
                         "browse _hap._tcp local. 64",
                         "resolve Bridge _hue._tcp local.",
                         "resolve Bridge _hap._tcp local.",
                         "query bridge.local. on 3 type 1 class 1",
                     }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.begin()->first, "bridge.local.");
  EXPECT_EQ(results.begin()->second.ip, "10.0.0.7");
  const double seconds = results.begin()->second.seconds;
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 5.0);
  EXPECT_DOUBLE_EQ(seconds * 1000.0, static_cast<double>(static_cast<int64_t>(seconds * 1000.0 + 0.5)));
  // Every operation is released once, when the browser goes.
  const auto released = responder->released();
  EXPECT_EQ(released.size(), refs.size());
  EXPECT_EQ(std::set<MDNSOperationRef>(released.begin(), released.end()), refs);
}

TEST(HueMDNSService, GoesOnWithTheOtherTypeWhenOneBrowseFails) {
  auto responder = std::make_shared<ScriptedResponder>();
  responder->fail_browse("_hue._tcp");
  std::map<std::string, HueMDNSServiceResult> results;
  {
    HueMDNSService browser(support::OperationalQueue::create(), 1000, responder);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (browser.get_results().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    results = browser.get_results();
  }
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.begin()->second.ip, "10.0.0.7");
  EXPECT_EQ(responder->started().size(), 3u);  // one browse, its resolve, its query
  EXPECT_EQ(responder->released().size(), 3u);
}

// The mDNS task over a browser that knows fixed hosts and a check that confirms every address.
class FixedBrowser : public IHueMDNSService {
 public:
  explicit FixedBrowser(std::map<std::string, HueMDNSServiceResult> hosts) : hosts_(std::move(hosts)) {}
  std::map<std::string, HueMDNSServiceResult> get_results() override { return hosts_; }

 private:
  const std::map<std::string, HueMDNSServiceResult> hosts_;
};

class ConfirmingCheck : public support::JobTask {
 public:
  static inline std::mutex mutex;
  static inline std::vector<std::string> checked;

  ConfirmingCheck(std::vector<std::string> addresses, std::function<void(BridgeDiscoveryIpCheckResult&)> on_bridge)
      : addresses_(std::move(addresses)), on_bridge_(std::move(on_bridge)) {}
  void execute(std::function<void()> done) override {
    for (const auto& address : addresses_) {
      {
        std::lock_guard lock(mutex);
        checked.push_back(address);
      }
      BridgeDiscoveryIpCheckResult result{address, "ID" + address, "1.24.0", "BSB002", true, true};
      on_bridge_(result);
    }
    done();
  }

 private:
  const std::vector<std::string> addresses_;
  const std::function<void(BridgeDiscoveryIpCheckResult&)> on_bridge_;
};

TEST(BridgeDiscoveryMDNSTask, ChecksEveryHostsAddressAfterTheWindowOrNothingWhenStopped) {
  using Task = BridgeDiscoveryMDNSTaskOf<ConfirmingCheck>;
  // Two hosts share 10.0.0.7: it is checked twice, and its found time is the later host's.
  const std::map<std::string, HueMDNSServiceResult> hosts = {
      {"a.local.", {"10.0.0.7", 2.5}}, {"b.local.", {"10.0.0.5", 1.234}}, {"c.local.", {"10.0.0.7", 3.0}}};
  auto browser_factory = [&hosts](std::shared_ptr<support::OperationalQueue> queue) {
    EXPECT_TRUE(queue);
    return std::make_unique<FixedBrowser>(hosts);
  };
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped in the window" : "window ran out");
    ConfirmingCheck::checked.clear();
    SearchRecorder recorder;
    auto notifier = std::make_shared<BridgeDiscoveryEventNotifier>(recorder.event_callback());
    auto task = std::make_shared<Task>(RequestId{}, notifier, stopped ? 2.0 : 0.05, browser_factory);
    support::Job<Task> job(task);
    std::promise<void> completed;
    ASSERT_TRUE(job.run([&completed](Task&) { completed.set_value(); }));
    if (stopped) {
      std::this_thread::sleep_for(50ms);
      const auto begin = std::chrono::steady_clock::now();
      ASSERT_TRUE(job.cancel());
      job.wait();
      EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
      std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(ConfirmingCheck::checked.empty());
      EXPECT_TRUE(task->get_results().empty());
      continue;
    }
    ASSERT_EQ(completed.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(ConfirmingCheck::checked, (std::vector<std::string>{"10.0.0.7", "10.0.0.5", "10.0.0.7"}));
    std::vector<std::string> ips;
    for (const auto& r : task->get_results()) ips.emplace_back(r->get_ip());
    EXPECT_EQ(ips, ConfirmingCheck::checked);
    // Events arrive in the order posted: once this one is in, so are the task's.
    notifier->notify_discovery_finished({});
    ASSERT_TRUE(recorder.wait_for_event("discovery finished"));
    EXPECT_EQ(recorder.discovered(), (std::vector<std::vector<std::string>>{
                                         {"mdns", "10.0.0.7", "3000"},
                                         {"mdns", "10.0.0.5", "1234"},
                                         {"mdns", "10.0.0.7", "3000"},
                                     }));
  }
}

}  // namespace
}  // namespace discovery

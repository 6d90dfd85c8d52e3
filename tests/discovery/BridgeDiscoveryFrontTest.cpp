/*
 * Drives the bridge search front with scripted methods instead of real network traffic, and checks
 * outcomes, event order, refusals, stopping and destruction. The fixture installs a process-wide
 * method factory and event function. A search asks that factory for its methods, the methods
 * finish after scripted delays, and a recorder collects outcomes and events from other threads for
 * the test to wait on. Since the recorder is filled asynchronously, a test must wait for an
 * outcome or event before it reads one. The last two tests leave the front out and exercise the
 * method base and the shared scan pre-check directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "discovery/methods/BridgeDiscovery.h"
#include "discovery/methods/BridgeDiscoveryCallback.h"
#include "discovery/methods/BridgeDiscoveryEventNotifier.h"
#include "discovery/methods/BridgeDiscoveryIpscanPreCheck.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;
using kvtest::Bridge;
using kvtest::ScriptedMethod;
using kvtest::SearchRecorder;

// One method's scripted behaviour. The option that selects it is the key of the map passed to
// script(), so key and type must be kept matching by hand.
struct Script {
  BridgeDiscoveryClassType type;
  BridgeDiscoveryResultList results;
  std::chrono::milliseconds delay;
  // Defaulted so that most scripts can leave it out; false makes a method that refuses to start.
  bool can_start = true;
};

// Installs scripted methods per option and the recorder's event function for one test.
class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override { set_bridge_discovery_event_callback(recorder_.event_callback()); }
  // Factory and event function are global: left in place, they would reach later tests, and the
  // event function would still refer to this fixture's recorder.
  void TearDown() override {
    set_bridge_discovery_method_factory(nullptr);
    set_bridge_discovery_event_callback(nullptr);
  }
  // Replaces the factory as a whole, so a second call within a test drops the earlier scripts. The
  // lambda owns its map and does not depend on the caller's.
  void script(std::map<IBridgeDiscovery::Option, Script> scripts) {
    set_bridge_discovery_method_factory(
        [scripts = std::move(scripts)](
            IBridgeDiscovery::Option option, const RequestId& id,
            std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier) -> std::unique_ptr<IBridgeDiscoveryMethod> {
          const auto found = scripts.find(option);
          // An option without a script yields no method, so a search over the default options runs
          // and reports just the scripted ones.
          if (found == scripts.end()) return nullptr;
          const Script& s = found->second;
          return std::make_unique<ScriptedMethod>(s.type, s.results, s.delay, id, std::move(notifier), s.can_start);
        });
  }
  // Flattens each event to its name, method and status, joined by spaces, for instance "discovery
  // method finished mdns success". A missing attribute adds nothing, not even a space.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : recorder_.events()) {
      names.push_back(e.name + (e.attributes.count("method") ? " " + e.attributes.at("method") : "") +
                      (e.attributes.count("status") ? " " + e.attributes.at("status") : ""));
    }
    return names;
  }

  SearchRecorder recorder_;
};

TEST_F(FrontTest, MergesByAddressInMethodOrderAndReportsTheEventsInOrder) {
  script({{IBridgeDiscovery::NUPNP,
           {BridgeDiscoveryClassType::NUPNP, {Bridge("10.0.0.7", "NEW"), Bridge("10.0.0.9")}, 10ms}},
          {IBridgeDiscovery::MDNS,
           {BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5"), Bridge("10.0.0.7", "OLD")}, 30ms}}});
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1));
  const auto outcome = recorder_.outcomes()[0];
  EXPECT_EQ(outcome.code, IBridgeDiscovery::SUCCESS);
  EXPECT_EQ(outcome.ips, (std::vector<std::string>{"10.0.0.5", "10.0.0.7", "10.0.0.9"}));
  EXPECT_EQ(outcome.models, (std::vector<std::string>{"BSB002", "NEW", "BSB002"}));
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"discovery started", "discovery method started mdns",
                                      "discovery method finished mdns success", "discovery method started nupnp",
                                      "discovery method finished nupnp success", "discovery finished success"}));
  const auto events = recorder_.events();
  // The request id is a UUID in text form: 32 hex digits and 4 hyphens make 36 characters. Index
  // 14 is the first digit of the third group (8 + 1 + 4 + 1), which holds the version.
  EXPECT_EQ(events[0].attributes.at("request id").size(), 36u);
  EXPECT_EQ(events[0].attributes.at("request id")[14], '4');
  // Event 2 is the end of mdns, scripted to take 30 ms; the 5 ms of slack allow for rounding.
  EXPECT_GE(std::stoll(events[2].attributes.at("duration")), 25);
}

TEST_F(FrontTest, RefusesEmptyMasksAndASecondSearchWhileOneRuns) {
  // The 300 ms keep the first search running long enough for the second call to meet it.
  script({{IBridgeDiscovery::MDNS, {BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5")}, 300ms}}});
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(0, recorder_.callback());
  // The four options fill the low four bits (mask 15), so 0xf0 is not zero but still selects no
  // method.
  front->search(0xf0, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(2));
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::NO_METHODS);
  EXPECT_EQ(recorder_.outcomes()[1].code, IBridgeDiscovery::NO_METHODS);
  // A refused search reports an outcome through its callback but sends no events.
  EXPECT_TRUE(recorder_.events().empty());

  front->search(IBridgeDiscovery::MDNS, recorder_.callback());
  EXPECT_TRUE(front->is_searching());
  // The refusal arrives while the first search still runs, so BUSY is outcome 2 and the first
  // search's SUCCESS is outcome 3. The refusal must not disturb that search.
  front->search(IBridgeDiscovery::MDNS, recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(4));
  EXPECT_EQ(recorder_.outcomes()[2].code, IBridgeDiscovery::BUSY);
  EXPECT_EQ(recorder_.outcomes()[3].code, IBridgeDiscovery::SUCCESS);
  EXPECT_EQ(recorder_.outcomes()[3].ips, std::vector<std::string>{"10.0.0.5"});
  EXPECT_FALSE(front->is_searching());

  // A method that cannot start adds nothing; the next one runs.
  script({{IBridgeDiscovery::MDNS, {BridgeDiscoveryClassType::MDNS, {}, 0ms, false}},
          {IBridgeDiscovery::NUPNP, {BridgeDiscoveryClassType::NUPNP, {Bridge("10.0.0.9")}, 0ms}}});
  // The same front is used again: it must pick up the newly installed factory and accept a search
  // after the earlier one has ended.
  front->search(recorder_.callback());
  ASSERT_TRUE(recorder_.wait_for_outcomes(5));
  EXPECT_EQ(recorder_.outcomes()[4].ips, std::vector<std::string>{"10.0.0.9"});
}

// A method whose job ends at once still reports its start before its end, with a duration.
TEST_F(FrontTest, KeepsTheEventOrderOfMethodsThatFinishAtOnce) {
  script({{IBridgeDiscovery::MDNS, {BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5")}, 0ms}},
          {IBridgeDiscovery::IPSCAN, {BridgeDiscoveryClassType::IPSCAN, {}, 0ms}},
          {IBridgeDiscovery::UPNP, {BridgeDiscoveryClassType::UPNP, {}, 0ms}},
          {IBridgeDiscovery::NUPNP, {BridgeDiscoveryClassType::NUPNP, {}, 0ms}}});
  auto front = std::make_shared<BridgeDiscovery>();
  for (int round = 0; round < 50; ++round) {
    front->search(15, recorder_.callback());
    // The next round starts as soon as this outcome is seen, so the front must already count as
    // idle by then. Otherwise that round would be refused as BUSY and its events would be absent
    // from the count below.
    ASSERT_TRUE(recorder_.wait_for_outcomes(static_cast<size_t>(round) + 1));
  }
  ASSERT_TRUE(recorder_.wait_for_event("discovery finished"));
  // The event name does not tell which round has finished. The pause lets the last round's events
  // arrive and gives surplus ones time to show up in the count.
  std::this_thread::sleep_for(50ms);
  const auto names = event_names();
  // One search gives 10 events: its own start and end, and a start and end for each of four
  // methods.
  ASSERT_EQ(names.size(), 50u * 10u);
  const std::vector<std::string> one_search = {"discovery started",
                                               "discovery method started mdns",
                                               "discovery method finished mdns success",
                                               "discovery method started ipscan",
                                               "discovery method finished ipscan success",
                                               "discovery method started upnp",
                                               "discovery method finished upnp success",
                                               "discovery method started nupnp",
                                               "discovery method finished nupnp success",
                                               "discovery finished success"};
  // The position within a search is the remainder by 10: event 23 is entry 3 of the third search,
  // the start of ipscan.
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i], one_search[i % one_search.size()]) << "event " << i;
  }
  for (const auto& e : recorder_.events()) {
    if (e.attributes.count("duration")) {
      // A duration measured from a start time that was not yet stored would fall far outside this
      // range.
      const long long ms = std::stoll(e.attributes.at("duration"));
      EXPECT_GE(ms, 0);
      EXPECT_LT(ms, 5000);
    }
  }
}

TEST_F(FrontTest, StopDuringTheSecondMethodReportsTheFirstMethodsBridges) {
  // With 60 s scripted for nupnp, only the stop can end it within the test's time limits.
  script({{IBridgeDiscovery::MDNS, {BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5")}, 10ms}},
          {IBridgeDiscovery::NUPNP, {BridgeDiscoveryClassType::NUPNP, {Bridge("10.0.0.9")}, 60s}}});
  auto front = std::make_shared<BridgeDiscovery>();
  front->search(recorder_.callback());
  // The four events awaited below are the search's start, the start and end of mdns, and the start
  // of nupnp. A stop before that could hit mdns, and its bridge would not be certain to be in the
  // result.
  ASSERT_TRUE(recorder_.wait_for_event("discovery method started"));
  while (event_names().size() < 4) std::this_thread::sleep_for(1ms);  // nupnp has started
  const auto begin = std::chrono::steady_clock::now();
  front->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  EXPECT_FALSE(front->is_searching());
  ASSERT_TRUE(recorder_.wait_for_outcomes(1));
  EXPECT_EQ(recorder_.outcomes()[0].code, IBridgeDiscovery::STOPPED);
  EXPECT_EQ(recorder_.outcomes()[0].ips, std::vector<std::string>{"10.0.0.5"});
  ASSERT_TRUE(recorder_.wait_for_event("discovery finished"));
  const auto names = event_names();
  EXPECT_EQ(names.back(), "discovery finished cancelled");
  // The interrupted method reports its end before the search does, also on a stop.
  EXPECT_EQ(names[names.size() - 2], "discovery method finished nupnp cancelled");

  front->stop();  // nothing runs: nothing more is reported
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder_.outcomes().size(), 1u);
}

// Stopping or dropping a search from its own callback, or at any moment, is safe and prompt.
TEST_F(FrontTest, StopsAndDiesSafelyAtAnyMomentAlsoFromItsOwnCallback) {
  script({{IBridgeDiscovery::MDNS, {BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5")}, 5ms}},
          {IBridgeDiscovery::IPSCAN, {BridgeDiscoveryClassType::IPSCAN, {Bridge("10.0.0.6")}, 3ms}},
          {IBridgeDiscovery::NUPNP, {BridgeDiscoveryClassType::NUPNP, {Bridge("10.0.0.9")}, 8ms}}});
  // The fixed seed gives the same sequence of pauses on every run.
  std::mt19937 random(11);
  // Shared between the test and the callback, because a callback may still run after the round has
  // dropped its front.
  struct State {
    std::atomic<bool> called{false};
    std::shared_ptr<BridgeDiscovery> keep;
  };
  for (int round = 0; round < 60; ++round) {
    auto front = std::make_shared<BridgeDiscovery>();
    auto state = std::make_shared<State>();
    // Mode 0 stops from the callback, mode 1 drops the last reference there, and mode 2 stops from
    // the test thread. Each gets 20 of the 60 rounds.
    const int mode = round % 3;
    if (mode == 1) state->keep = front;  // the callback drops the last reference
    // The callback holds only a weak reference; a strong one could keep the front alive and hide
    // the destruction under test.
    front->search(14, [state, weak = std::weak_ptr<BridgeDiscovery>(front), mode](BridgeDiscoveryResultList,
                                                                                  IBridgeDiscovery::ReturnCode) {
      if (mode == 0) {
        if (auto f = weak.lock()) f->stop();
      }
      if (mode == 1) state->keep.reset();
      // Set last, so that seeing it also proves that the stop or drop inside the callback has
      // returned.
      state->called = true;
    });
    // The scripted delays add up to at most 16 ms and the pause is 0 to 19 ms, so the stop or drop
    // can land before, between or after the methods.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
    const auto begin = std::chrono::steady_clock::now();
    if (mode == 2) front->stop();
    front.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
    // Here state->keep still holds the front after the reset above, so the search must run to its
    // end and call back; the loop allows about 5 s for that.
    if (mode == 1) {
      for (int i = 0; i < 500 && !state->called; ++i) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(state->called);
    }
  }
}

// Started from a thread of its own, a method whose job ends at once must still report its
// start first, and measure its duration from a start time that was stored.
TEST(BridgeDiscoveryMethodBase, ReportsItsStartBeforeItsEndWhenItsJobEndsAtOnce) {
  for (int round = 0; round < 200; ++round) {
    // Declared first and so destroyed last: the notifier and callback below refer to it.
    SearchRecorder recorder;
    auto notifier = std::make_shared<BridgeDiscoveryEventNotifier>(recorder.event_callback());
    ScriptedMethod method(BridgeDiscoveryClassType::MDNS, {Bridge("10.0.0.5")}, 0ms, RequestId{}, notifier);
    auto callback = std::make_shared<BridgeDiscoveryCallback>(
        [&recorder](const BridgeDiscoveryResultList& results, BridgeDiscoveryReturnCode code) {
          recorder.callback()(results, code);
        });
    method.search(callback);
    ASSERT_TRUE(recorder.wait_for_outcomes(1));
    ASSERT_TRUE(recorder.wait_for_event("discovery method finished"));
    const auto events = recorder.events();
    // Without a front there are no events for the search as a whole, just the method's own two.
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].name, "discovery method started") << "round " << round;
    EXPECT_EQ(events[1].name, "discovery method finished");
    const long long ms = std::stoll(events[1].attributes.at("duration"));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
  }
}

TEST(IpscanPreCheck, IsMadeOnceWhenManySearchesAskAtOnce) {
  // Clears a pre-check left by earlier code in the process, so that the threads really race to
  // create one.
  set_ipscan_pre_check(nullptr);
  // Sized before the threads start: each writes its own element, and the vector must not
  // reallocate meanwhile.
  std::vector<std::shared_ptr<BridgeDiscoveryIpscanPreCheck>> seen(16);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = get_ipscan_pre_check(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) {
    EXPECT_EQ(s, seen[0]);
  }
  const std::vector<std::string> list = {"10.0.0.1", "10.0.0.2"};
  // The default pre-check passes the addresses through unchanged and in order.
  EXPECT_EQ(seen[0]->check(list, nullptr, {}), list);
}

}  // namespace
}  // namespace discovery

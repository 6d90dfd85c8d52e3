// The connection monitor: which change messages a check reports for a pair of configurations
// read from the bridge, and when the monitor's loop checks.

#include "client/connect/ConnectionMonitor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "client/connect/ConfigRetriever.h"
#include "tests/connect/ScriptedHttp.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedHttp;
using Id = FeedbackMessage::Id;

constexpr const char* kBridgeId = "001788FFFE100491";
constexpr const char* kUser = "user1";
constexpr const char* kGroup = "2";

// What a full configuration says, as the fields that the comparison looks at.
struct Shape {
  std::string name = "Living room";
  std::string bridgeId = kBridgeId;
  bool streaming = false;  // the entertainment group streams for this application's user
  bool anyOn = true;
  int brightness = 200;  // of light 1; the others keep 200
  double x1 = 0.5;
  double z1 = 0.0;
  bool light3Reachable = true;
  bool light3InGroup = true;
  bool groupExists = true;
};

std::string Configuration(const Shape& s) {
  using nlohmann::json;
  json lights = {
      {"1", {{"name", "One"}, {"modelid", "LCT015"}, {"state", {{"on", true}, {"bri", s.brightness}}}}},
      {"2", {{"name", "Two"}, {"modelid", "LCT015"}, {"state", {{"on", true}, {"bri", 200}}}}},
      {"3",
       {{"name", "Three"},
        {"modelid", "LCT015"},
        {"state", {{"on", true}, {"bri", 200}, {"reachable", s.light3Reachable}}}}},
  };
  json locations = {{"1", {s.x1, 0.25, s.z1}}, {"2", {-0.5, 0.5, 0.0}}};
  if (s.light3InGroup) locations["3"] = {0.0, -1.0, 0.0};
  json groups = {{"1", {{"name", "Room"}, {"type", "Room"}, {"lights", {"1", "2"}}}}};
  if (s.groupExists) {
    groups[kGroup] = {{"name", "TV area"},
                      {"type", "Entertainment"},
                      {"class", "TV"},
                      {"locations", locations},
                      {"stream", {{"active", s.streaming}, {"owner", s.streaming ? json(kUser) : json(nullptr)}}},
                      {"state", {{"any_on", s.anyOn}}}};
  }
  json config = {{"config",
                  {{"name", s.name},
                   {"modelid", "BSB002"},
                   {"apiversion", "1.24.0"},
                   {"bridgeid", s.bridgeId},
                   {"whitelist", {{kUser, {{"name", "app#PC"}}}}}}},
                 {"lights", lights},
                 {"groups", groups},
                 {"scenes", json::object()},
                 {"capabilities", {{"streaming", {{"available", 1}, {"total", 1}}}}}};
  return config.dump();
}

std::shared_ptr<Bridge> PairedBridge() {
  auto bridge = std::make_shared<Bridge>(kBridgeId, "10.0.0.2", true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser(kUser);
  bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  bridge->SetIsAuthorized(true);
  return bridge;
}

// Answers each request at once from its script.
std::shared_ptr<ScriptedHttp> Http() { return std::make_shared<ScriptedHttp>(); }

TEST(BridgeStreamingCheckerTest, ReportsEachChangeBetweenTwoConfigurationsInItsOrder) {
  Shape streaming;
  streaming.streaming = true;
  auto with = [](Shape s, auto change) {
    change(s);
    return s;
  };
  // Whether the bridge stopped answering: after the watched bridge was read, or at the check.
  enum Silent { kNever, kAfterRead, kAtCheck };
  struct Case {
    const char* what;
    Shape before;
    Silent silent;
    Shape after;
    std::vector<Id> expected;
  };
  const Case kCases[] = {
      {"nothing changed", {}, kNever, {}, {}},
      {"the bridge answers again", {}, kAfterRead, {}, {FeedbackMessage::ID_BRIDGE_CONNECTED}},
      {"streaming started for this user",
       {},
       kNever,
       streaming,
       {FeedbackMessage::ID_STREAMING_CONNECTED, FeedbackMessage::ID_GROUPLIST_UPDATED}},
      {"renamed",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.name = "Kitchen"; }),
       {FeedbackMessage::ID_BRIDGE_CHANGED}},
      {"another bridge id at the address",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.bridgeId = "001788FFFE100492"; }),
       {FeedbackMessage::ID_BRIDGE_CHANGED}},
      {"a light moved across",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.x1 = 0.75; }),
       {FeedbackMessage::ID_LIGHTS_UPDATED}},
      {"a light moved only up", {}, kNever, with(Shape{}, [](Shape& s) { s.z1 = 0.9; }), {}},
      {"a light is unreachable",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.light3Reachable = false; }),
       {FeedbackMessage::ID_LIGHTS_UPDATED}},
      {"a light left the group",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.light3InGroup = false; }),
       {FeedbackMessage::ID_LIGHTS_UPDATED}},
      {"the group was switched off",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.anyOn = false; }),
       {FeedbackMessage::ID_GROUP_LIGHTSTATE_UPDATED}},
      {"the group was dimmed",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.brightness = 20; }),
       {FeedbackMessage::ID_GROUP_LIGHTSTATE_UPDATED}},
      {"the group was dimmed and switched off while streaming",
       streaming,
       kNever,
       with(streaming,
            [](Shape& s) {
              s.brightness = 20;
              s.anyOn = false;
            }),
       {}},
      {"streaming stopped and the group was dimmed",
       streaming,
       kNever,
       with(Shape{}, [](Shape& s) { s.brightness = 20; }),
       {FeedbackMessage::ID_STREAMING_DISCONNECTED, FeedbackMessage::ID_GROUPLIST_UPDATED,
        FeedbackMessage::ID_GROUP_LIGHTSTATE_UPDATED}},
      // One failed read is no evidence: nothing is reported (see the test of failing reads below).
      {"the bridge did not answer one read while streaming", streaming, kAtCheck, {}, {}},
      // Without a selected group there is no group state to compare.
      {"the selected group was deleted",
       {},
       kNever,
       with(Shape{}, [](Shape& s) { s.groupExists = false; }),
       {FeedbackMessage::ID_GROUPLIST_UPDATED, FeedbackMessage::ID_LIGHTS_UPDATED}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The watched bridge is what the procedure read before the monitor started.
    auto http = Http();
    auto watched = PairedBridge();
    ConfigRetriever reader(http, true, ConfigType::Full);
    http->Reply(Configuration(c.before));
    reader.Execute(watched, [](OperationResult, std::shared_ptr<Bridge>) {});
    ASSERT_TRUE(watched->SelectGroup(kGroup));
    ASSERT_EQ(watched->IsStreaming(), c.before.streaming);
    if (c.silent == kAfterRead) {
      http->Fail(static_cast<int>(support::HttpErrorCode::CouldNotConnect));
      reader.Execute(watched, [](OperationResult, std::shared_ptr<Bridge>) {});
      ASSERT_FALSE(watched->IsConnectable());
    }
    const std::string watchedName = watched->GetName();

    BridgeStreamingChecker checker(std::make_shared<ConfigRetriever>(http, true, ConfigType::Full));
    std::vector<FeedbackMessage> messages;
    checker.SetFeedbackMessageCallback([&messages](const FeedbackMessage& m) { messages.push_back(m); });
    if (c.silent == kAtCheck) {
      http->Fail(static_cast<int>(support::HttpErrorCode::CouldNotConnect));
    } else {
      http->Reply(Configuration(c.after));
    }
    checker.Check(watched);

    std::vector<Id> ids;
    for (const FeedbackMessage& m : messages) {
      ids.push_back(m.GetId());
      EXPECT_EQ(m.GetRequestType(), FeedbackMessage::REQUEST_TYPE_INTERNAL);
      // Each message carries the bridge just read, never the watched one, which stays as it was.
      EXPECT_EQ(m.GetBridge(), messages.front().GetBridge());
      EXPECT_NE(m.GetBridge(), watched);
      EXPECT_EQ(m.GetBridge()->GetName(), c.after.name);
    }
    EXPECT_EQ(ids, c.expected);
    EXPECT_EQ(watched->GetName(), watchedName);
  }

  // A watched bridge that is not authorised is never asked.
  auto http = Http();
  BridgeStreamingChecker checker(std::make_shared<ConfigRetriever>(http, true, ConfigType::Full));
  auto unpaired = PairedBridge();
  unpaired->SetIsAuthorized(false);
  checker.Check(unpaired);
  EXPECT_TRUE(http->sent().empty());
}

// Reads of a streaming bridge that fail (no answer, garbage, an error that is no refusal of the user) report
// nothing until they have failed for longer than a bridge keeps a silent session; the bridge's own word is
// reported at once.
TEST(BridgeStreamingCheckerTest, FailedReadsEndTheStreamOnlyOnceTheyHaveFailedForLongerThanASilentSession) {
  Shape streaming;
  streaming.streaming = true;
  const std::string streamingState = Configuration(streaming);
  const std::string garbage = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
  const std::string refusedUser = R"([{"error":{"type":1,"address":"/","description":"unauthorized user"}}])";
  const std::string otherError = R"([{"error":{"type":901,"address":"/","description":"internal error"}}])";
  const std::vector<Id> ended = {FeedbackMessage::ID_STREAMING_DISCONNECTED, FeedbackMessage::ID_BRIDGE_DISCONNECTED,
                                 FeedbackMessage::ID_GROUPLIST_UPDATED};
  const int kNoAnswer = static_cast<int>(support::HttpErrorCode::CouldNotConnect);
  struct Read {
    int atSeconds;
    int transportError;  // 0: the body below arrives
    std::string body;
    std::vector<Id> expected;
  };
  struct Case {
    const char* what;
    std::vector<Read> reads;
  };
  const Case kCases[] = {
      {"no answer, garbage, no answer: within the limit",
       {{0, kNoAnswer, "", {}}, {5, 0, garbage, {}}, {10, kNoAnswer, "", {}}}},
      {"failing for longer than the limit", {{0, 0, garbage, {}}, {5, kNoAnswer, "", {}}, {11, 0, garbage, ended}}},
      {"an error other than the refused user counts as no answer",
       {{0, 0, otherError, {}}, {11, 0, otherError, ended}}},
      {"an answer in between starts the count again",
       {{0, kNoAnswer, "", {}}, {5, 0, streamingState, {}}, {11, kNoAnswer, "", {}}, {20, 0, garbage, {}}}},
      {"the refused user at once", {{0, 0, refusedUser, ended}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto http = Http();
    auto watched = PairedBridge();
    http->Reply(streamingState);
    ConfigRetriever(http, true, ConfigType::Full).Execute(watched, [](OperationResult, std::shared_ptr<Bridge>) {});
    ASSERT_TRUE(watched->SelectGroup(kGroup));
    ASSERT_TRUE(watched->IsStreaming());

    auto now = std::chrono::steady_clock::time_point{};
    BridgeStreamingChecker checker(std::make_shared<ConfigRetriever>(http, true, ConfigType::Full),
                                   [&now] { return now; });
    std::vector<Id> ids;
    checker.SetFeedbackMessageCallback([&ids](const FeedbackMessage& m) { ids.push_back(m.GetId()); });
    for (const Read& read : c.reads) {
      SCOPED_TRACE(read.atSeconds);
      now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(read.atSeconds);
      if (read.transportError != 0) {
        http->Fail(read.transportError);
      } else {
        http->Reply(read.body);
      }
      ids.clear();
      checker.Check(watched);
      EXPECT_EQ(ids, read.expected);
    }
  }

  // The run of failures belongs to the watched bridge: one that the monitor watches anew starts its own.
  auto http = Http();
  auto first = PairedBridge();
  http->Reply(streamingState);
  ConfigRetriever(http, true, ConfigType::Full).Execute(first, [](OperationResult, std::shared_ptr<Bridge>) {});
  ASSERT_TRUE(first->SelectGroup(kGroup));
  auto second = first->Clone();
  auto now = std::chrono::steady_clock::time_point{};
  BridgeStreamingChecker checker(std::make_shared<ConfigRetriever>(http, true, ConfigType::Full),
                                 [&now] { return now; });
  std::vector<Id> ids;
  checker.SetFeedbackMessageCallback([&ids](const FeedbackMessage& m) { ids.push_back(m.GetId()); });
  http->Fail(kNoAnswer);
  checker.Check(first);
  now += 11s;
  http->Fail(kNoAnswer);
  checker.Check(second);
  EXPECT_EQ(ids, std::vector<Id>{});
}

// Notes the time and the bridge of every check.
class TimedChecker : public IBridgeStreamingChecker {
 public:
  struct Seen {
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<Bridge> bridge;
  };
  void Check(std::shared_ptr<Bridge> bridge) override {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_.push_back({std::chrono::steady_clock::now(), std::move(bridge)});
    changed_.notify_all();
  }
  void SetFeedbackMessageCallback(FeedbackMessageCallback) override {}

  // The first check after `count` earlier ones, waited for within a generous bound.
  bool WaitForCheck(std::size_t count, Seen* seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, 30s, [&] { return checks_.size() > count; })) return false;
    *seen = checks_[count];
    return true;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> checks_;
};

TEST(ConnectionMonitorLoopTest, TheFirstCheckComesOneIntervalAfterAStartAndStopEndsTheWaitAtOnce) {
  constexpr auto kInterval = 300ms;
  auto checker = std::make_shared<TimedChecker>();
  ConnectionMonitor monitor(checker);
  auto first = PairedBridge();
  auto second = PairedBridge();

  // Not at once: a whole interval passes before the first check.
  auto started = std::chrono::steady_clock::now();
  monitor.Start(first, static_cast<int>(kInterval.count()));
  TimedChecker::Seen seen;
  ASSERT_TRUE(checker->WaitForCheck(0, &seen));
  EXPECT_GE(seen.at - started, kInterval);
  EXPECT_EQ(seen.bridge, first);

  // A start while running replaces the loop: the old bridge is not checked again, and the new
  // loop waits its own interval.
  std::size_t before = checker->Count();
  started = std::chrono::steady_clock::now();
  monitor.Start(second, static_cast<int>(kInterval.count()));
  ASSERT_TRUE(checker->WaitForCheck(before, &seen));
  EXPECT_GE(seen.at - started, kInterval);
  EXPECT_EQ(seen.bridge, second);

  // Stop in the middle of a long wait ends the loop without a check. The wait only gives the
  // loop time to be inside its wait; what is asserted does not depend on it.
  monitor.Start(first, 60'000);
  before = checker->Count();
  std::this_thread::sleep_for(50ms);
  const auto stopping = std::chrono::steady_clock::now();
  monitor.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 20s) << "Stop waited for the interval";
  EXPECT_EQ(checker->Count(), before);
  monitor.Stop();  // not running: nothing to do
}

}  // namespace
}  // namespace huestream

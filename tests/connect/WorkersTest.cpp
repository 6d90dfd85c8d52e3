// The connection procedure's workers, each against a scripted bridge: what they send and what
// they read into the bridge.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/connect/Authenticator.h"
#include "client/connect/BridgeChanges.h"
#include "client/connect/ConfigRetriever.h"
#include "client/connect/ConnectionMonitor.h"
#include "client/control/BasicGroupLightController.h"
#include "tests/connect/ScriptedHttp.h"

namespace huestream {
namespace {

using testing::ScriptedHttp;

// The common starting point: a paired bridge with address, user and key. The URLs expected further
// down are built from this address and user. Each call gives a new object, so tests can change it
// freely.
std::shared_ptr<Bridge> PairedBridge() {
  auto bridge = std::make_shared<Bridge>("001788FFFE100491", "10.0.0.2", true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser("user1");
  bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  bridge->SetIsAuthorized(true);
  return bridge;
}

struct Retrieval {
  // Stays at failed if no callback comes, so look at calls before trusting the result.
  OperationResult result = OPERATION_FAILED;
  int calls = 0;
};

// Runs one read to its end and reports what the callback got. This relies on ScriptedHttp
// answering before Execute returns, because the callback writes to a local.
Retrieval Retrieve(ConfigType type, std::shared_ptr<Bridge> bridge, ScriptedHttp& http, bool forced = true) {
  // The client lives on the test's stack, so the shared pointer must not delete it.
  auto shared = std::shared_ptr<ScriptedHttp>(&http, [](ScriptedHttp*) {});
  ConfigRetriever retriever(shared, forced, type);
  Retrieval outcome;
  retriever.Execute(std::move(bridge), [&](OperationResult result, std::shared_ptr<Bridge>) {
    outcome.result = result;
    ++outcome.calls;
  });
  return outcome;
}

// A whole configuration with one odd entry for each rule: light 3 is on but unreachable, group 3
// has its type in lower case, group 4 names a light 9 that does not exist, and only some scenes
// may be kept.
constexpr const char* kFullConfig = R"({
  "config": {"name": "Living room", "modelid": "BSB002", "apiversion": "1.24.0", "bridgeid": "001788FFFE100491",
             "whitelist": {"otheruser": {"name": "OtherApp#elsewhere"}}},
  "lights": {
    "1": {"name": "Lamp one", "modelid": "LCT015", "state": {"on": true, "bri": 254, "reachable": true}},
    "2": {"name": "Lamp two", "modelid": "LCT015", "state": {"on": true, "bri": 127, "reachable": true}},
    "3": {"name": "Lamp three", "modelid": "LCT015", "state": {"on": true, "bri": 50, "reachable": false}},
    "4": {"name": "Lamp four", "modelid": "LCT015", "state": {"on": false, "bri": 200, "reachable": true}}
  },
  "groups": {
    "1": {"name": "Room", "type": "Room", "lights": ["1", "2"]},
    "2": {"name": "TV area", "type": "Entertainment", "class": "TV",
          "locations": {"1": [0.5, -0.5, 0.0], "2": [2.0, 0.25], "3": [0, 0, 0]},
          "stream": {"active": true, "owner": "otheruser", "proxymode": "auto", "proxynode": "/lights/2"},
          "state": {"any_on": false}},
    "3": {"name": "Lower case", "type": "entertainment"},
    "4": {"name": "Odd one", "type": "Entertainment", "class": "Gaming", "locations": {"4": [0.1, 0.1, 0.1], "9": "x"},
          "stream": {"active": false, "owner": "otheruser", "proxymode": "auto", "proxynode": "/bridge"}}
  },
  "scenes": {
    "s1": {"name": "Relax", "recycle": false, "appdata": {"data": "abc_r2_d1"}},
    "s2": {"name": "Recycled", "recycle": true, "appdata": {"data": "abc_r2_d1"}},
    "s3": {"name": "No flag", "appdata": {"data": "abc_r2_d1"}},
    "s4": {"name": "Other group", "recycle": false, "appdata": {"data": "xyz_r4_d9"}}
  },
  "capabilities": {"streaming": {"available": 0, "total": 1}}
})";

TEST(ConfigRetrieverTest, ReadsTheEntertainmentGroupsOfAFullConfiguration) {
  auto bridge = PairedBridge();
  ScriptedHttp http;
  http.Reply(kFullConfig);
  const auto outcome = Retrieve(ConfigType::Full, bridge, http);

  ASSERT_EQ(outcome.result, OPERATION_SUCCESS);
  EXPECT_EQ(outcome.calls, 1);
  // Indexing is fine here because the successful result above already implies that a request went
  // out.
  EXPECT_EQ(http.sent()[0].method, "GET");
  EXPECT_EQ(http.sent()[0].url, "http://10.0.0.2/api/user1/");
  EXPECT_EQ(bridge->GetName(), "Living room");
  EXPECT_TRUE(bridge->GetIsValidIp());
  EXPECT_TRUE(bridge->GetIsBusy());  // no session available, and none of ours active

  ASSERT_EQ(bridge->GetGroups()->size(), 2u);  // only the exact type "Entertainment"
  const auto tv = bridge->GetGroup("2");
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->GetClassType(), GroupClass::Tv);
  EXPECT_TRUE(tv->GetActive());
  EXPECT_EQ(tv->GetOwner(), "otheruser");
  // The name is looked up in the whitelist under the owner's id.
  EXPECT_EQ(tv->GetOwnerName(), "OtherApp#elsewhere");
  // The proxy node "/lights/2" is resolved to the name of light 2.
  EXPECT_EQ(tv->GetProxyNode().Name, "Lamp two");
  EXPECT_FALSE(tv->GetOnState());
  // Reachable lights 1 and 2: (254 + 127) / 2 / 254.
  EXPECT_DOUBLE_EQ(tv->GetBrightnessState(), 0.75);
  // The lights come from the group's locations, so the unreachable light 3 is listed although it
  // does not count for the brightness.
  ASSERT_EQ(tv->GetLights()->size(), 3u);
  const auto& second = *(*tv->GetLights())[1];
  EXPECT_EQ(second.GetName(), "Lamp two");
  EXPECT_DOUBLE_EQ(second.GetPosition().GetX(), 1.0);  // limited to the area
  EXPECT_DOUBLE_EQ(second.GetPosition().GetZ(), 0.0);  // missing numbers read as 0
  // Of the scenes for group 2 only s1 remains: s2 is marked as recycled and s3 has no recycle
  // flag. Scene s4 carries r4 in its data and goes to group 4.
  ASSERT_EQ(tv->GetScenes()->size(), 1u);
  EXPECT_EQ((*tv->GetScenes())[0]->GetName(), "Relax");

  const auto odd = bridge->GetGroup("4");
  ASSERT_NE(odd, nullptr);
  // A class that is not recognised, here "Gaming", becomes Other.
  EXPECT_EQ(odd->GetClassType(), GroupClass::Other);
  EXPECT_FALSE(odd->GetActive());
  // The reply does name an owner, but the stream is not active, so none is kept.
  EXPECT_EQ(odd->GetOwner(), "");
  EXPECT_EQ(odd->GetProxyNode().Name, "Living room");  // no light named: the bridge itself
  EXPECT_DOUBLE_EQ(odd->GetBrightnessState(), 0.0);    // light 4 is off; light 9 is unknown
  // Light 9 stays in the list although its location is text and the configuration has no such
  // light.
  ASSERT_EQ(odd->GetLights()->size(), 2u);
  EXPECT_EQ(odd->GetScenes()->size(), 1u);
}

TEST(ConfigRetrieverTest, TellsFromTheReplyWhetherTheBridgeAnsweredAndKnowsTheUser) {
  struct Case {
    const char* name;
    ConfigType type;
    int transportError;
    const char* body;
    OperationResult result;
    bool validIp;
    bool authorized;
    int calls;
  };
  // The bridge starts out valid and authorized, so each row shows what a reply takes away. Only
  // error type 1 clears the authorization, and it leaves the address valid because the bridge did
  // answer. A full reply needs its lights section to be present, but a section of the wrong type
  // is tolerated.
  const Case cases[] = {
      {"refused connection", ConfigType::Full, 1, "", OPERATION_FAILED, false, true, 1},
      {"cancelled: nobody is called back", ConfigType::Full, 2, "", OPERATION_FAILED, true, true, 0},
      {"not json", ConfigType::Full, 0, "<html>", OPERATION_FAILED, false, true, 1},
      {"unknown user", ConfigType::Full, 0, R"([{"error":{"type":1}}])", OPERATION_FAILED, true, false, 1},
      {"other error", ConfigType::Full, 0, R"([{"error":{"type":3}}])", OPERATION_FAILED, false, true, 1},
      {"no lights", ConfigType::Full, 0, R"({"config":{},"groups":{}})", OPERATION_FAILED, false, true, 1},
      {"nested garbage", ConfigType::Full, 0, R"({"config":[],"groups":7,"lights":"x","scenes":[1]})",
       OPERATION_SUCCESS, true, true, 1},
      {"small", ConfigType::Small, 0, R"({"name":"b","bridgeid":"X","modelid":"BSB002","apiversion":"1.24.0"})",
       OPERATION_SUCCESS, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bridge = PairedBridge();
    ScriptedHttp http;
    if (c.transportError != 0) {
      http.Fail(c.transportError);
    } else {
      http.Reply(c.body);
    }
    const auto outcome = Retrieve(c.type, bridge, http);
    EXPECT_EQ(outcome.calls, c.calls);
    // Without a callback the outcome holds only its default, so there is no result to compare.
    if (c.calls > 0) {
      EXPECT_EQ(outcome.result, c.result);
    }
    EXPECT_EQ(bridge->GetIsValidIp(), c.validIp);
    EXPECT_EQ(bridge->GetIsAuthorized(), c.authorized);
  }
}

TEST(ConfigRetrieverTest, IsFreeForTheNextReadAfterACancelledOne) {
  auto http = std::make_shared<ScriptedHttp>();
  // The cancelled read calls nobody back, but it must still release the retriever. If it stayed
  // busy, the second Execute would be ignored and calls would remain 0.
  http->Fail(static_cast<int>(support::HttpErrorCode::Cancelled));
  http->Reply(R"({"bridgeid":"X","modelid":"BSB002","apiversion":"1.24.0"})");
  ConfigRetriever retriever(http, true, ConfigType::Small);
  int calls = 0;
  auto count = [&](OperationResult, std::shared_ptr<Bridge>) { ++calls; };
  retriever.Execute(PairedBridge(), count);
  EXPECT_EQ(calls, 0);
  retriever.Execute(PairedBridge(), count);
  EXPECT_EQ(calls, 1);
}

// Keeps every asynchronous request open until the test answers it.
class HeldHttp : public ScriptedHttp {
 public:
  using ScriptedHttp::ExecuteHttpRequest;
  // Bypasses the script altogether: nothing reaches sent(), so tests count the entries in held
  // instead. Arguments other than the callback are dropped.
  void ExecuteHttpRequest(std::shared_ptr<Bridge>, const std::string&, const std::string&, const std::string&,
                          HttpResponseFunction callback) override {
    held.push_back(std::move(callback));
  }
  // The index must be below held.size(), which the tests assert first. The entry is not removed,
  // so later requests keep their positions.
  void Answer(size_t index, const std::string& body) {
    held[index](support::HttpRequestError(), support::HttpResponse(200, body, {}));
  }
  std::vector<HttpResponseFunction> held;
};

TEST(ConfigRetrieverTest, AReadWhileOneRunsIsIgnoredAndOnlyTheFirstIsAnswered) {
  auto http = std::make_shared<HeldHttp>();
  ConfigRetriever retriever(http, true, ConfigType::Small);
  const auto first = PairedBridge();
  const auto second = PairedBridge();
  std::vector<std::shared_ptr<Bridge>> answered;
  auto record = [&](OperationResult, std::shared_ptr<Bridge> bridge) { answered.push_back(bridge); };
  const std::string reply = R"({"bridgeid":"X","modelid":"BSB002","apiversion":"1.24.0"})";

  retriever.Execute(first, record);
  // Ignored without a sign to the caller: no request goes out and its callback never runs, not
  // even when the first read is answered.
  retriever.Execute(second, record);
  ASSERT_EQ(http->held.size(), 1u) << "the second read was sent";
  http->Answer(0, reply);
  // Compares the pointers, so it proves which bridge was reported and not merely one with equal
  // contents.
  EXPECT_EQ(answered, std::vector<std::shared_ptr<Bridge>>{first});

  retriever.Execute(second, record);  // free again once the first was answered
  ASSERT_EQ(http->held.size(), 2u);
  http->Answer(1, reply);
  EXPECT_EQ(answered, (std::vector<std::shared_ptr<Bridge>>{first, second}));
}

TEST(ConfigRetrieverTest, AnOldBridgeWithoutModelIsTheRoundOne) {
  struct Case {
    const char* apiVersion;
    const char* model;
  };
  // A version below 1.8 without a model counts as BSB001. From 1.8.0 on, or with a version that is
  // not a number, the model is left blank. As PairedBridge sets BSB002, this also shows that the
  // read replaces the old value.
  const Case cases[] = {{"1.7.9", "BSB001"}, {"1.8.0", ""}, {"one", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apiVersion);
    auto bridge = PairedBridge();
    ScriptedHttp http;
    http.Reply(std::string(R"({"bridgeid":"X","apiversion":")") + c.apiVersion + "\"}");
    Retrieve(ConfigType::Small, bridge, http);
    EXPECT_EQ(bridge->GetModelId(), c.model);
  }
}

TEST(AuthenticatorTest, BuildsTheDeviceTypeAsAJsonString) {
  EXPECT_EQ(Authenticator::BuildDeviceType("KovanDevice", "PC"), "KovanDevice#PC");
  // The # separates the application from the device, so it is taken out of both names first.
  EXPECT_EQ(Authenticator::BuildDeviceType("Kov#an", "P#C"), "Kovan#PC");
  // The application name is cut to 20 characters and the device name to 19, which makes at most 40
  // with the separator. The limit counts characters and not bytes: in the next check 19 letters
  // and one two-byte character all fit, and only the z is cut.
  EXPECT_EQ(Authenticator::BuildDeviceType(std::string(25, 'a'), std::string(25, 'b')),
            std::string(20, 'a') + "#" + std::string(19, 'b'));
  // Nineteen letters and a two-byte character: the cut keeps the character whole.
  EXPECT_EQ(Authenticator::BuildDeviceType(std::string(19, 'a') + "\xC3\xA9"
                                                                  "z",
                                           "d"),
            std::string(19, 'a') +
                "\xC3\xA9"
                "#d");
  // Ordinary names: the body as the bridge has always seen it.
  EXPECT_EQ(Authenticator::BuildBody("KovanDevice#PC", true),
            "{\"devicetype\": \"KovanDevice#PC\", \"generateclientkey\": true\n}");
  // Without a client key the body has neither the second field nor the line break before the
  // closing brace.
  EXPECT_EQ(Authenticator::BuildBody("KovanDevice#PC", false), "{\"devicetype\": \"KovanDevice#PC\"}");
  // A quote cannot end the string early.
  EXPECT_EQ(Authenticator::BuildBody("a\",\"x\":\"y", false), "{\"devicetype\": \"a\\\",\\\"x\\\":\\\"y\"}");
}

TEST(AuthenticatorTest, CopiesWhatTheBridgeGrants) {
  struct Case {
    const char* name;
    int transportError;
    const char* reply;
    const char* apiVersion;
    bool authorized;
    bool validIp;
    const char* user;
    const char* key;
    const char* apiVersionAfter;
  };
  // A grant needs a user name, while a missing key is accepted. Error 101 leaves the version
  // alone, whereas error 6 sets it to 0.0.0. An error reply still proves that the bridge is there;
  // only a missing or unreadable answer makes the address invalid.
  const Case cases[] = {
      {"granted", 0, R"([{"success":{"username":"newuser1","clientkey":"0011"}}])", "1.24.0", true, true, "newuser1",
       "0011", "1.24.0"},
      {"granted without key", 0, R"([{"success":{"username":"newuser1"}}])", "1.24.0", true, true, "newuser1", "",
       "1.24.0"},
      {"success without a user name", 0, R"([{"success":{}}])", "1.24.0", false, true, "", "", "1.24.0"},
      {"button not pressed", 0, R"([{"error":{"type":101}}])", "1.24.0", false, true, "", "", "1.24.0"},
      {"no client keys here", 0, R"([{"error":{"type":6}}])", "", false, true, "", "", "0.0.0"},
      {"no answer", 1, "", "1.24.0", false, false, "", "", "1.24.0"},
      {"not json", 0, "garbage", "1.24.0", false, false, "", "", "1.24.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Not PairedBridge, which already has a user and a key and would hide whether the reply
    // supplied them.
    auto bridge = std::make_shared<Bridge>("X", "10.0.0.2", true, std::make_shared<BridgeSettings>());
    bridge->SetApiversion(c.apiVersion);
    auto http = std::make_shared<ScriptedHttp>();
    if (c.transportError != 0) {
      http->Fail(c.transportError);
    } else {
      http->Reply(c.reply);
    }
    int calls = 0;
    auto settings = std::make_shared<AppSettings>();
    settings->SetAppName("KovanDevice");
    settings->SetDeviceName("PC");
    Authenticator(http).Authenticate(bridge, settings, [&](std::shared_ptr<Bridge>) { ++calls; });
    // The callback comes exactly once in each case, failures included, so a caller can rely on it
    // to go on.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http->sent()[0].method, "POST");
    EXPECT_EQ(http->sent()[0].url, "http://10.0.0.2/api/");
    EXPECT_EQ(bridge->GetIsAuthorized(), c.authorized);
    EXPECT_EQ(bridge->GetIsValidIp(), c.validIp);
    EXPECT_EQ(bridge->GetUser(), c.user);
    EXPECT_EQ(bridge->GetClientKey(), c.key);
    EXPECT_EQ(bridge->GetApiversion(), c.apiVersionAfter);
  }
}

TEST(GroupLightControllerTest, SendsCompactBodiesToTheSelectedGroupsActionUrl) {
  auto http = std::make_shared<ScriptedHttp>();
  BasicGroupLightController controller(http);
  controller.SetOn(true);  // no bridge yet: nothing is sent
  EXPECT_TRUE(http->sent().empty());

  auto bridge = PairedBridge();
  auto groups = std::make_shared<GroupList>();
  groups->push_back(std::make_shared<Group>());
  groups->back()->SetId("3");
  bridge->SetGroups(groups);
  // The group is selected by id, so the list has to be set first.
  bridge->SelectGroup("3");
  controller.SetActiveBridge(bridge);

  controller.SetOn(false);
  // Brightness is scaled by 254 and cut to a whole number: 0.5 gives 127, 1.5 gives 381 and 0.567
  // gives 144.
  controller.SetBrightness(0.5);
  controller.SetBrightness(1.5);
  // Seven calls follow the selection but only six bodies are expected, so one of the two presets
  // sends nothing.
  controller.SetPreset(0, false);
  controller.SetPreset(4, false);
  // The last argument decides about the "on" field: with true it is left out of the body, as the
  // fifth expected text shows.
  controller.SetOnBrightnessColor(0.567, 0.1, 0.2, true);
  controller.SetScene("abc");
  const std::vector<std::string> bodies = {
      R"({"on":false})",
      R"({"bri":127})",
      R"({"bri":381})",
      R"({"on":true,"bri":144,"xy":[0.5018,0.4152]})",
      R"({"bri":144,"xy":[0.1,0.2]})",
      R"({"scene":"abc"})",
  };
  // Must hold before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(http->sent().size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(http->sent()[i].body, bodies[i]);
    EXPECT_EQ(http->sent()[i].url, "http://10.0.0.2/api/user1/groups/3/action");
  }
}

// Keeps every read open until the test answers it.
class HeldRetriever : public IConfigRetriever {
 public:
  void Execute(std::shared_ptr<Bridge> bridge, ConfigRetrieverCallback callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_) return;  // busy, like the real one
    // Bridge and callback are captured by value, so they stay alive until the answer, even after
    // the run that asked has ended.
    pending_ = [bridge, callback] {
      // The new name is the difference that the monitor is expected to report.
      bridge->SetName("Renamed meanwhile");
      callback(OPERATION_SUCCESS, bridge);
    };
    started_.notify_all();
  }
  void WaitForRead() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Checking pending_ itself means that a read which began before this call is not missed.
    started_.wait(lock, [this] { return static_cast<bool>(pending_); });
  }
  void Answer() {
    std::function<void()> answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Taking the read out under the lock also marks the retriever as free again.
      answer.swap(pending_);
    }
    // Called without the lock, because the callback may lead to another Execute, which locks the
    // same mutex. Calling an empty function throws, so WaitForRead has to come first.
    answer();
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_;
  std::function<void()> pending_;
};

TEST(ConnectionMonitorTest, AReadThatOutlivesItsRunReportsNothing) {
  auto retriever = std::make_shared<HeldRetriever>();
  ConnectionMonitor monitor(std::make_shared<BridgeStreamingChecker>(retriever));
  // The callback may run on another thread than the test's, so the list of ids needs a lock.
  std::mutex mutex;
  std::vector<FeedbackMessage::Id> ids;
  monitor.SetFeedbackMessageCallback([&](const FeedbackMessage& message) {
    std::lock_guard<std::mutex> lock(mutex);
    ids.push_back(message.GetId());
  });

  monitor.Start(PairedBridge(), 10);
  retriever->WaitForRead();
  // Stop has to return although the read is still open; if it waited for the answer, the test
  // would hang here.
  monitor.Stop();
  retriever->Answer();  // late: the run that asked is over
  {
    // Held only for this check. Kept any longer, it would block the feedback callback of the
    // second run.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ids.empty());
  }

  monitor.Start(PairedBridge(), 10);
  retriever->WaitForRead();
  retriever->Answer();
  // Stopped before the check, so no run is active when the ids are compared. A further read that
  // may have started stays unanswered and adds no second message.
  monitor.Stop();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(ids, std::vector<FeedbackMessage::Id>{FeedbackMessage::ID_BRIDGE_CHANGED});
}

TEST(BridgeChangesTest, ListsTheChangesInTheirFixedOrder) {
  auto before = PairedBridge();
  auto groups = std::make_shared<GroupList>();
  groups->push_back(std::make_shared<Group>());
  groups->back()->SetId("1");
  groups->back()->AddLight("1", 0.1, 0.1, 0.1);
  before->SetGroups(groups);
  before->SelectGroup("1");
  before->SetMaxNoStreamingSessions(1);
  before->GetSelectedGroup()->SetActive(true);
  before->GetSelectedGroup()->SetOwner("user1");
  // Fixes the starting state: the group is active and owned by the bridge's own user. Without it
  // the disconnect expected at the end could not appear.
  ASSERT_TRUE(before->IsStreaming());

  auto same = before->Clone();
  EXPECT_TRUE(ListBridgeChanges(*before, *same).empty());

  // Each comparison changes a fresh clone. This works only because Clone copies groups and lights
  // as well; shared ones would change `before` too.
  auto moved = before->Clone();
  auto& light = *(*moved->GetSelectedGroup()->GetLights())[0];
  light.SetPosition(Location(light.GetPosition().GetX(), light.GetPosition().GetY(), 0.9));  // z is not compared
  EXPECT_TRUE(ListBridgeChanges(*before, *moved).empty());

  auto gone = before->Clone();
  gone->SetIsValidIp(false);
  gone->GetSelectedGroup()->SetActive(false);
  // Two changes give three messages: the end of streaming, the lost bridge and, as a group is no
  // longer active, the updated group list.
  EXPECT_EQ(ListBridgeChanges(*before, *gone),
            (std::vector<FeedbackMessage::Id>{FeedbackMessage::ID_STREAMING_DISCONNECTED,
                                              FeedbackMessage::ID_BRIDGE_DISCONNECTED,
                                              FeedbackMessage::ID_GROUPLIST_UPDATED}));
}

TEST(FeedbackMessageTest, TheUsersMessagesAreTranslatedInEachLanguage) {
  const DummyTranslator english("en");
  const DummyTranslator dutch("nl");
  const DummyTranslator german("de");
  // The messages that need the user are exactly those with a text, and the internal error.
  for (int32_t id = 0; id < FeedbackMessage::kIdCount; ++id) {
    const std::string name(FeedbackMessage::GetIdName(id));
    SCOPED_TRACE(name);
    const bool forTheUser = id == 9 || (id >= 24 && id <= 30) || id == 41 || id == 46;
    EXPECT_EQ(FeedbackMessage::GetMessageType(id) == FeedbackMessage::FEEDBACK_TYPE_USER, forTheUser);
    // The internal error is meant for the user, but its text equals the one given for unknown
    // names. The comparison below cannot tell the two apart, so it is left out.
    const bool hasText = forTheUser && id != FeedbackMessage::ID_INTERNAL_ERROR;
    for (const auto* translator : {&english, &dutch, &german}) {
      EXPECT_EQ(translator->Translate(name) != "Internal error", hasText);
    }
    if (hasText) {
      // A missing translation that fell back to English would show up here as an equal text.
      EXPECT_NE(english.Translate(name), dutch.Translate(name));
      EXPECT_NE(english.Translate(name), german.Translate(name));
    }
  }
  EXPECT_EQ(FeedbackMessage::GetIdName(FeedbackMessage::ID_PRESS_PUSH_LINK), "ID_PRESS_PUSH_LINK");
  EXPECT_EQ(FeedbackMessage::GetRequestTypeName(FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND),
            "REQUEST_TYPE_CONNECT_BACKGROUND");

  EXPECT_EQ(dutch.Translate("ID_SELECT_GROUP"), "Kies een Entertainment gebied om te gebruiken.");
  EXPECT_EQ(german.Translate("ID_BRIDGE_BUSY"),
            "Ihre Hue Bridge ist bereits in einer anderen Entertainment-Sitzung aktiv: ");
  // A language without texts of its own falls back to English.
  for (const char* unknown : {"fr", ""}) {
    EXPECT_EQ(DummyTranslator(unknown).Translate("ID_PRESS_PUSH_LINK"), english.Translate("ID_PRESS_PUSH_LINK"));
  }
  // The lookup needs the full name with its ID_ prefix; any other name gives the general text.
  EXPECT_EQ(english.Translate("BRIDGE_READY"), "Internal error");
}

TEST(FeedbackMessageTest, CopiesShareTheBridgeAndAMessageAlwaysHasAList) {
  auto bridge = PairedBridge();
  const FeedbackMessage message(FeedbackMessage::REQUEST_TYPE_CONNECT, FeedbackMessage::ID_DONE_COMPLETED, bridge);
  ASSERT_NE(message.GetBridgeList(), nullptr);
  EXPECT_TRUE(message.GetBridgeList()->empty());
  const FeedbackMessage copy = message;
  // The message is const but its bridge is not, and the copy refers to the same bridge. A change
  // made through one message is therefore seen through the other.
  copy.GetBridge()->SetName("Renamed");
  EXPECT_EQ(message.GetBridge()->GetName(), "Renamed");
  EXPECT_EQ(copy.GetRequestType(), FeedbackMessage::REQUEST_TYPE_CONNECT);
  EXPECT_EQ(copy.GetId(), FeedbackMessage::ID_DONE_COMPLETED);
  // Even an explicit null list is replaced, so readers of a message need no null check for the
  // list.
  const FeedbackMessage withoutList(FeedbackMessage::REQUEST_TYPE_CONNECT, FeedbackMessage::ID_DONE_COMPLETED, bridge,
                                    nullptr);
  EXPECT_NE(withoutList.GetBridgeList(), nullptr);
}

}  // namespace
}  // namespace huestream

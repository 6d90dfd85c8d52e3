#include "client/stream/StreamStarter.h"

#include <gtest/gtest.h>

#include "tests/stream/FakeBridgeHttpClient.h"
#include "tests/stream/ReadyBridge.h"

namespace huestream {
namespace {

using testing::FakeBridgeHttpClient;
using testing::MakeReadyBridge;

constexpr const char* kOk = R"([{"success":{"/groups/1/stream/active":true}}])";
constexpr const char* kBusy = R"([{"error":{"type":307,"address":"/groups/1/stream/active"}}])";

TEST(StreamStarterTest, ActivatesTheSelectedGroupAndMarksItOwned) {
  auto bridge = MakeReadyBridge();
  auto http = std::make_shared<FakeBridgeHttpClient>();
  http->Answer(kOk);
  StreamStarter starter(bridge, http);

  EXPECT_TRUE(starter.Start(1));
  ASSERT_EQ(http->sent().size(), 1u);
  EXPECT_EQ(http->sent()[0].method, "PUT");
  EXPECT_EQ(http->sent()[0].url, "http://127.0.0.1/api/streaminguser/groups/1");
  EXPECT_EQ(http->sent()[0].body, R"({"stream":{"active":true}})");
  EXPECT_TRUE(bridge->GetSelectedGroup()->GetActive());
  EXPECT_EQ(bridge->GetSelectedGroup()->GetOwner(), "streaminguser");
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::Streaming);
}

// What each mode does against a bridge that keeps answering "busy".
TEST(StreamStarterTest, ABusyBridgeIsAskedAgainOnlyAsFarAsTheModeAllows) {
  struct Case {
    int mode;
    std::vector<std::string> expectedBodies;
    bool groupMarkedInactive;
  };
  const std::string on = R"({"stream":{"active":true}})";
  const std::string off = R"({"stream":{"active":false}})";
  const Case cases[] = {
      {0, {on}, false},
      {1, {on, off, on}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto bridge = MakeReadyBridge();
    bridge->GetSelectedGroup()->SetActive(true);
    auto http = std::make_shared<FakeBridgeHttpClient>();
    http->AnswerAlways(kBusy);
    StreamStarter starter(bridge, http);

    EXPECT_FALSE(starter.Start(c.mode));
    EXPECT_TRUE(bridge->GetIsBusy());
    std::vector<std::string> bodies;
    for (const auto& sent : http->sent()) bodies.push_back(sent.body);
    EXPECT_EQ(bodies, c.expectedBodies);
    EXPECT_EQ(!bridge->GetSelectedGroup()->GetActive(), c.groupMarkedInactive);
  }
}

TEST(StreamStarterTest, ModeTwoFirstSwitchesOffAGroupStreamedByAnotherUser) {
  auto bridge = MakeReadyBridge();
  auto other = bridge->GetGroup("2");
  other->SetActive(true);
  other->SetOwner("someoneelse");
  auto http = std::make_shared<FakeBridgeHttpClient>();
  http->Answer(kBusy);                                                 // on: busy
  http->Answer(R"([{"success":{"/groups/2/stream/active":false}}])");  // other group off
  http->Answer(kOk);                                                   // off
  http->Answer(kOk);                                                   // on
  StreamStarter starter(bridge, http);

  EXPECT_TRUE(starter.Start(2));
  ASSERT_EQ(http->sent().size(), 4u);
  EXPECT_EQ(http->sent()[1].url, "http://127.0.0.1/api/streaminguser/groups/2");
  EXPECT_FALSE(other->GetActive());
  EXPECT_EQ(other->GetOwner(), "");
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::Streaming);
}

TEST(StreamStarterTest, ReadsTheBridgesErrorsIntoItsRecord) {
  struct Case {
    const char* name;
    bool answered;
    const char* body;
    BridgeStatus status;
    bool groupOneGone;
  };
  const Case cases[] = {
      {"unauthorised", true, R"([{"error":{"type":1}}])", BridgeStatus::NotAuthorized, false},
      {"group gone", true, R"([{"error":{"type":3}}])", BridgeStatus::NoValidGroupSelected, true},
      {"parameter gone", true, R"([{"error":{"type":6}}])", BridgeStatus::NoValidGroupSelected, true},
      {"unknown error", true, R"([{"error":{"type":901}}])", BridgeStatus::Ready, false},
      {"error without type", true, R"([{"error":{}}])", BridgeStatus::Ready, false},
      {"not json", true, "<html>bridge</html>", BridgeStatus::Ready, false},
      {"object not array", true, R"({"error":{"type":1}})", BridgeStatus::Ready, false},
      {"no answer", false, "", BridgeStatus::NotConnectable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bridge = MakeReadyBridge();
    auto http = std::make_shared<FakeBridgeHttpClient>();
    if (c.answered) {
      http->Answer(c.body);
    } else {
      http->NoAnswer();
    }
    StreamStarter starter(bridge, http);
    EXPECT_FALSE(starter.Start(0));
    EXPECT_EQ(bridge->GetStatus(), c.status);
    EXPECT_EQ(bridge->GetGroup("1") == nullptr, c.groupOneGone);
  }
}

TEST(StreamStarterTest, AGoneErrorWhileDeactivatingRemovesTheGroupAskedAbout) {
  auto bridge = MakeReadyBridge();
  auto http = std::make_shared<FakeBridgeHttpClient>();
  http->Answer(R"([{"error":{"type":3}}])");
  StreamStarter starter(bridge, http);

  EXPECT_FALSE(starter.DeactivateGroup("2"));
  EXPECT_EQ(http->sent()[0].url, "http://127.0.0.1/api/streaminguser/groups/2");
  EXPECT_EQ(bridge->GetGroup("2"), nullptr);
  ASSERT_NE(bridge->GetGroup("1"), nullptr);
  EXPECT_TRUE(bridge->IsValidGroupSelected());
}

TEST(StreamStarterTest, StartLeavesAVanishedSelectedGroupAlone) {
  auto bridge = MakeReadyBridge();
  auto http = std::make_shared<FakeBridgeHttpClient>();
  http->Answer(kBusy);
  http->Answer(R"([{"error":{"type":3}}])");  // off: the group is gone
  http->Answer(R"([{"error":{"type":3}}])");
  StreamStarter starter(bridge, http);

  EXPECT_FALSE(starter.Start(1));
  EXPECT_EQ(bridge->GetGroup("1"), nullptr);
}

TEST(StreamStarterTest, StopSwitchesOffAndClearsTheOwner) {
  auto bridge = MakeReadyBridge();
  bridge->GetSelectedGroup()->SetActive(true);
  bridge->GetSelectedGroup()->SetOwner("streaminguser");
  auto http = std::make_shared<FakeBridgeHttpClient>();
  http->Answer("[]");
  StreamStarter(bridge, http).Stop();

  EXPECT_EQ(http->sent()[0].body, R"({"stream":{"active":false}})");
  EXPECT_FALSE(bridge->GetSelectedGroup()->GetActive());
  EXPECT_EQ(bridge->GetSelectedGroup()->GetOwner(), "");
}

}  // namespace
}  // namespace huestream

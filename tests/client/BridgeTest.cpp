/*
 * Checks Bridge as the model of one bridge: its status, URLs, group selection, JSON form, copying
 * and the bounds on what it stores. Many tests start from ReadyBridge, which gives a bridge in
 * status Ready, and then change one thing, so a different result can be put down to that change.
 * The JSON tests write a bridge and read it into another, or read hand-written text. One test
 * stores the certificate from a second thread while the first reads and copies the bridge. The
 * last two tests feed in texts and lists above the limits and compare what is kept.
 */
#include "client/model/Bridge.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/model/IMessageTranslator.h"

namespace huestream {
namespace {

// 32 characters, the length that the status check accepts; the table below shows 31 and 33 being
// refused.
constexpr const char* kClientKey = "0123456789ABCDEF0123456789ABCDEF";

// A bridge that has everything needed to stream to its selected group 3.
std::shared_ptr<Bridge> ReadyBridge(std::shared_ptr<BridgeSettings> settings = std::make_shared<BridgeSettings>()) {
  auto bridge = std::make_shared<Bridge>("001788fffe123456", "192.168.1.2", true, settings);
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser("user");
  bridge->SetIsAuthorized(true);
  bridge->SetClientKey(kClientKey);
  auto group = std::make_shared<Group>();
  group->SetId("3");
  bridge->GetGroups()->push_back(group);
  // The group has to be in the list before this call, because SelectGroup refuses an id that it
  // can't find there and leaves the selection as it was.
  EXPECT_TRUE(bridge->SelectGroup("3"));
  return bridge;
}

// GetStatus reports one status even if several things are wrong, so the order of its checks is
// part of its behaviour. Most cases break a single requirement of a ready bridge. A case that
// breaks two, such as the busy one without a valid selection, fixes which of them is reported.
TEST(BridgeTest, TheFirstMissingRequirementDecidesTheStatus) {
  struct Case {
    const char* what;
    std::function<void(Bridge&)> change;
    BridgeStatus status;
  };
  const Case cases[] = {
      {"ready", [](Bridge&) {}, BridgeStatus::Ready},
      {"no address", [](Bridge& b) { b.SetIpAddress(""); }, BridgeStatus::Empty},
      {"no id", [](Bridge& b) { b.SetId(""); }, BridgeStatus::NotFound},
      {"model BSB001", [](Bridge& b) { b.SetModelId("BSB001"); }, BridgeStatus::InvalidModel},
      {"no model", [](Bridge& b) { b.SetModelId(""); }, BridgeStatus::InvalidModel},
      {"model HSE004", [](Bridge& b) { b.SetModelId("HSE004"); }, BridgeStatus::Ready},
      {"model too long for 32 bits", [](Bridge& b) { b.SetModelId("BSB99999999999999999999"); },
       BridgeStatus::InvalidModel},
      {"model after a prefix without digits", [](Bridge& b) { b.SetModelId("BSBX-BSB002"); }, BridgeStatus::Ready},
      {"no user", [](Bridge& b) { b.SetUser(""); }, BridgeStatus::NotAuthorized},
      {"not authorised", [](Bridge& b) { b.SetIsAuthorized(false); }, BridgeStatus::NotAuthorized},
      {"not answering", [](Bridge& b) { b.SetIsValidIp(false); }, BridgeStatus::NotConnectable},
      {"api 1.21.9", [](Bridge& b) { b.SetApiversion("1.21.9"); }, BridgeStatus::InvalidApiVersion},
      {"api 1.22.0", [](Bridge& b) { b.SetApiversion("1.22.0"); }, BridgeStatus::Ready},
      {"api 2.0.0", [](Bridge& b) { b.SetApiversion("2.0.0"); }, BridgeStatus::Ready},
      {"api 1.22", [](Bridge& b) { b.SetApiversion("1.22"); }, BridgeStatus::InvalidApiVersion},
      {"key of 31", [](Bridge& b) { b.SetClientKey(std::string(31, 'a')); }, BridgeStatus::InvalidClientKey},
      {"key of 33", [](Bridge& b) { b.SetClientKey(std::string(33, 'a')); }, BridgeStatus::InvalidClientKey},
      {"no groups", [](Bridge& b) { b.GetGroups()->clear(); }, BridgeStatus::NoGroupAvailable},
      {"selected group gone", [](Bridge& b) { b.DeleteGroup("3"); }, BridgeStatus::NoGroupAvailable},
      {"busy without a valid selection",
       [](Bridge& b) {
         // A group with another id keeps the list from being empty once "3" is deleted. Without it
         // the status would be NoGroupAvailable, as in the case before. The bridge is busy as
         // well, which shows that a selection that matches no group is reported ahead of Busy.
         b.GetGroups()->push_back(std::make_shared<Group>());
         b.DeleteGroup("3");
         b.SetIsBusy(true);
       },
       BridgeStatus::NoValidGroupSelected},
      {"busy", [](Bridge& b) { b.SetIsBusy(true); }, BridgeStatus::Busy},
      {"streaming for this user",
       [](Bridge& b) {
         // Streaming needs both an active selected group and an owner equal to the bridge's own
         // user, which ReadyBridge sets to "user".
         b.GetSelectedGroup()->SetActive(true);
         b.GetSelectedGroup()->SetOwner("user");
       },
       BridgeStatus::Streaming},
      {"streaming for another user",
       [](Bridge& b) {
         // An active group with a different owner does not count as this user's stream, so the
         // bridge remains Ready.
         b.GetSelectedGroup()->SetActive(true);
         b.GetSelectedGroup()->SetOwner("other");
       },
       BridgeStatus::Ready},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new bridge for each case keeps one change from leaking into the next.
    const auto bridge = ReadyBridge();
    c.change(*bridge);
    EXPECT_EQ(bridge->GetStatus(), c.status);
    // Both shortcuts must agree with GetStatus. A bridge that is already streaming is therefore
    // not "ready to stream", although nothing is missing.
    EXPECT_EQ(bridge->IsReadyToStream(), c.status == BridgeStatus::Ready);
    EXPECT_EQ(bridge->IsStreaming(), c.status == BridgeStatus::Streaming);
  }
}

// The user and the client key are missing here too, but the model is checked ahead of them, so
// InvalidModel is what the caller sees.
TEST(BridgeTest, ABridgeWithOnlyAnAddressAndAnIdHasAnInvalidModel) {
  EXPECT_EQ(Bridge("id", "1.2.3.4", true, std::make_shared<BridgeSettings>()).GetStatus(), BridgeStatus::InvalidModel);
}

// A null settings pointer is allowed. The limits on model and version still apply then, instead of
// being skipped.
TEST(BridgeTest, ABridgeWithoutSettingsUsesTheDefaults) {
  const auto bridge = ReadyBridge(nullptr);
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::Ready);
  bridge->SetModelId("BSB001");
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::InvalidModel);
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.21.0");
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::InvalidApiVersion);
  // 1.21.0 is too low for streaming, which starts at 1.22.0, and also for HTTPS, which starts at
  // 1.24.0.
  EXPECT_FALSE(bridge->IsSslSupported());
}

// A tag can't be derived from the name of its status: NotConnectable gives ID_BRIDGE_NOT_FOUND.
// Numbers outside the table, below or above, give "UNKNOWN" instead of reading past its ends.
TEST(BridgeTest, StatusTagsFollowTheTable) {
  EXPECT_EQ(ReadyBridge()->GetStatusTag(), "BRIDGE_READY");
  EXPECT_EQ(BridgeStatusTag(BridgeStatus::Streaming), "BRIDGE_STREAMING");
  EXPECT_EQ(BridgeStatusTag(BridgeStatus::InvalidClientKey), "BRIDGE_INVALID_CLIENTKEY");
  EXPECT_EQ(BridgeStatusTag(BridgeStatus::NotConnectable), "ID_BRIDGE_NOT_FOUND");
  EXPECT_EQ(BridgeStatusTag(static_cast<BridgeStatus>(12)), "UNKNOWN");
  EXPECT_EQ(BridgeStatusTag(static_cast<BridgeStatus>(-1)), "UNKNOWN");
}

// The translator receives the tag and its answer is returned as it is. With a null translator the
// tag itself is the text.
TEST(BridgeTest, TheStatusTextIsTheTranslatedTag) {
  class Prefixing : public IMessageTranslator {
   public:
    std::string Translate(std::string tag) const override { return "text of " + tag; }
  };
  EXPECT_EQ(ReadyBridge()->GetStatusText(std::make_shared<Prefixing>()), "text of BRIDGE_READY");
  EXPECT_EQ(ReadyBridge()->GetStatusText(nullptr), "BRIDGE_READY");
}

// The bound is 1.24.0 inclusive, so 1.23.9 is enough to stream but not for HTTPS. The model counts
// as well, but differently than in GetStatus: an empty model does not rule HTTPS out, while BSB001
// does.
TEST(BridgeTest, HttpsIsSupportedFromItsOwnVersionOn) {
  const auto bridge = ReadyBridge();
  EXPECT_TRUE(bridge->IsSslSupported());
  bridge->SetApiversion("1.23.9");
  EXPECT_FALSE(bridge->IsSslSupported());
  bridge->SetApiversion("1.24.0");
  bridge->SetModelId("");
  EXPECT_TRUE(bridge->IsSslSupported());
  bridge->SetModelId("BSB001");
  EXPECT_FALSE(bridge->IsSslSupported());
}

TEST(BridgeTest, BuildsItsUrls) {
  // The ports come only from stored JSON.
  auto bridge = std::make_shared<Bridge>(nullptr);
  bridge->Deserialize(std::string(R"({"IpAddress": "10.0.0.5", "User": "U", "SelectedGroup": "3",
                                       "SslPort": "8443", "TcpPort": "8080"})"));
  // Plain HTTP uses TcpPort; the stored SslPort has no effect until SSL is enabled.
  EXPECT_EQ(bridge->GetBaseUrl(), "http://10.0.0.5:8080/api/");
  bridge->EnableSsl();
  EXPECT_EQ(bridge->GetBaseUrl(), "https://10.0.0.5:8443/api/");
  EXPECT_EQ(bridge->GetUserUrl(), "https://10.0.0.5:8443/api/U/");
  // The small config is addressed without a user, so its URL can be built before the bridge has
  // one.
  EXPECT_EQ(bridge->GetSmallConfigUrl(), "https://10.0.0.5:8443/api/config/");
  EXPECT_EQ(bridge->GetSelectedGroupUrl(), "https://10.0.0.5:8443/api/U/groups/3");
  EXPECT_EQ(bridge->GetSelectedGroupActionUrl(), "https://10.0.0.5:8443/api/U/groups/3/action");

  // Reading again replaces all of the earlier state: the SslPort of 8443 is gone because this text
  // has none. An empty port leaves out the colon too, and TcpPort is not used in its place while
  // SSL is on.
  bridge->Deserialize(std::string(R"({"IpAddress": "10.0.0.5", "IsUsingSsl": true,
                                       "TcpPort": "8080", "SelectedGroup": "3"})"));
  EXPECT_EQ(bridge->GetBaseUrl(), "https://10.0.0.5/api/");
  // With an empty user the user URL ends after "api/", without a second slash. The group URL below
  // does keep the empty segment, hence its "//".
  EXPECT_EQ(bridge->GetUserUrl(), "https://10.0.0.5/api/");
  EXPECT_EQ(bridge->GetSelectedGroupActionUrl(), "https://10.0.0.5/api//groups/3/action");
}

TEST(BridgeTest, WritesItsFieldsInOrderAndReadsThemBack) {
  const auto bridge = ReadyBridge();
  bridge->SetName("Hue");
  bridge->SetMaxNoStreamingSessions(2);
  // Set only to show that the busy state doesn't survive writing and reading.
  bridge->SetIsBusy(true);
  bridge->SetCertificate("-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n");
  (*bridge->GetGroups())[0]->AddLight("7", 0, 0, 0);

  const std::string text = bridge->Serialize();
  // Parsing and writing again gives a compact form, so the comparison covers names, values and
  // their order but not the spacing that Serialize chose.
  EXPECT_EQ(json::Write(json::Parse(text), false),
            R"({"type":"huestream.Bridge","Name":"Hue","ModelId":"BSB002","Apiversion":"1.24.0",)"
            R"("Id":"001788fffe123456","IpAddress":"192.168.1.2","TcpPort":"","SslPort":"",)"
            R"("IsValidIp":true,"IsAuthorized":true,"ClientKey":"0123456789ABCDEF0123456789ABCDEF",)"
            R"("User":"user","SelectedGroup":"3","MaxNoStreamingSessions":2,"IsUsingSsl":false,)"
            R"("Certificate":"-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n",)"
            R"("Groups":[{"type":"huestream.Group","Id":"3","Name":"","ClassType":"other","Lights":[)"
            R"({"type":"huestream.Light","Id":"7","Name":"","Model":"",)"
            R"("Color":{"type":"huestream.Color","R":0.0,"G":0.0,"B":0.0,"Alpha":0.0},)"
            R"("Position":{"type":"huestream.Location","X":0.0,"Y":0.0,"Z":0.0}}],"Scenes":[]}]})");

  // The reader starts empty, so a status of Ready proves that the address, id, model, version,
  // user, key and selection all came from the text.
  Bridge read(std::make_shared<BridgeSettings>());
  read.Deserialize(text);
  EXPECT_EQ(read.GetStatus(), BridgeStatus::Ready);  // busy is not stored
  EXPECT_EQ(read.GetName(), "Hue");
  EXPECT_EQ(read.GetCertificate(), bridge->GetCertificate());
  ASSERT_EQ(read.GetGroups()->size(), 1u);
  EXPECT_EQ(read.GetSelectedGroupLights()->size(), 1u);
}

// DeserializeFields resets fields that the text lacks: the selection becomes empty and the
// authorisation false, not what ReadyBridge had set. A number given for a text field is kept as
// its digits, so 5 reads as "5". The group list is left alone even though the text holds an empty
// one.
TEST(BridgeTest, ReadingGivesEmptyDefaultsAndTheFieldsFormKeepsTheGroups) {
  const auto bridge = ReadyBridge();
  bridge->DeserializeFields(std::string(R"({"Id": "other", "ClientKey": 5, "Groups": []})"));
  EXPECT_EQ(bridge->GetId(), "other");
  EXPECT_EQ(bridge->GetClientKey(), "5");
  EXPECT_EQ(bridge->GetSelectedGroupId(), "");
  EXPECT_FALSE(bridge->GetIsAuthorized());
  EXPECT_EQ(bridge->GetGroups()->size(), 1u);

  // Text that can't be parsed acts like an object without fields. Deserialize, unlike the fields
  // form, then clears the groups too, and the missing address gives status Empty.
  bridge->Deserialize(std::string("not json"));
  EXPECT_TRUE(bridge->GetGroups()->empty());
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::Empty);
}

TEST(BridgeTest, SelectingAGroup) {
  const auto bridge = ReadyBridge();
  // A failed selection must not disturb the current one, which is still "3" afterwards.
  EXPECT_FALSE(bridge->SelectGroup("9"));
  EXPECT_EQ(bridge->GetSelectedGroupId(), "3");
  EXPECT_TRUE(bridge->SelectGroupIfSingle());

  auto second = std::make_shared<Group>();
  second->SetId("9");
  bridge->GetGroups()->push_back(second);
  // With two groups there is no obvious choice, so the call reports false and leaves choosing to
  // SelectGroup.
  EXPECT_FALSE(bridge->SelectGroupIfSingle());
  EXPECT_TRUE(bridge->SelectGroup("9"));
  // These compare pointers: the bridge hands out the group and the light list themselves, so
  // changes made through them reach the bridge.
  EXPECT_EQ(bridge->GetSelectedGroup(), second);
  EXPECT_EQ(bridge->GetSelectedGroupLights(), second->GetLights());

  const Bridge fresh(nullptr);
  EXPECT_FALSE(fresh.IsGroupSelected());
  // Without a selection the result is an empty list and not null, so a caller can go through it
  // without a check.
  EXPECT_TRUE(fresh.GetSelectedGroupLights()->empty());
}

// Besides the user and the groups, the status shows that the address is gone, since Empty is what
// a missing address gives. The certificate and the choice of SSL are what this test expects to
// remain.
TEST(BridgeTest, ResetForgetsIdentityButKeepsConnectionDetails) {
  const auto bridge = ReadyBridge();
  bridge->SetCertificate("PEM");
  bridge->EnableSsl();
  bridge->Reset();
  EXPECT_EQ(bridge->GetStatus(), BridgeStatus::Empty);
  EXPECT_EQ(bridge->GetUser(), "");
  EXPECT_TRUE(bridge->GetGroups()->empty());
  EXPECT_TRUE(bridge->IsGroupSelected());  // the selection is the empty text, not the marker
  EXPECT_FALSE(bridge->IsValidGroupSelected());
  EXPECT_EQ(bridge->GetCertificate(), "PEM");
  EXPECT_TRUE(bridge->GetIsUsingSsl());
}

// An active group without an owner counts as streaming by others, because its empty owner differs
// from "user". The bridge ends up with five groups: the inactive "3", three active ones and an
// inactive default one. Hence three are active and two of those belong to others, listed in the
// order of the group list.
TEST(BridgeTest, GroupsStreamingByOthersAndActiveCount) {
  const auto bridge = ReadyBridge();
  for (const char* owner : {"user", "other", ""}) {
    auto group = std::make_shared<Group>();
    group->SetActive(true);
    group->SetOwner(owner);
    bridge->GetGroups()->push_back(group);
  }
  bridge->GetGroups()->push_back(std::make_shared<Group>());
  const auto others = bridge->GetGroupsStreamingByOthers();
  ASSERT_EQ(others->size(), 2u);
  EXPECT_EQ((*others)[0]->GetOwner(), "other");
  EXPECT_EQ((*others)[1]->GetOwner(), "");
  EXPECT_EQ(bridge->GetActiveGroupCount(), 3);
}

// A group's proxy node counts as reachable until one is set that says otherwise. Once the selected
// group is deleted there is no node to judge, so the answer goes back to false.
TEST(BridgeTest, AProxyNodeIsUnreachableOnlyForASelectedGroup) {
  const auto bridge = ReadyBridge();
  EXPECT_FALSE(bridge->IsProxyNodeUnreachable());
  GroupProxyNode node;
  node.IsReachable = false;
  bridge->GetSelectedGroup()->SetProxyNode(node);
  EXPECT_TRUE(bridge->IsProxyNodeUnreachable());
  bridge->DeleteGroup("3");
  EXPECT_FALSE(bridge->IsProxyNodeUnreachable());
}

// Clone copies deeply, down to the lights, so making its group active leaves the original
// inactive. The copy constructor copies only the pointer to the group list, so a group added
// through either bridge appears in both.
TEST(BridgeTest, ACloneHasItsOwnGroupsAndACopySharesThem) {
  const auto bridge = ReadyBridge();
  (*bridge->GetGroups())[0]->AddLight("1", 0, 0, 0);
  const auto clone = bridge->Clone();
  EXPECT_EQ(clone->GetStatus(), BridgeStatus::Ready);
  EXPECT_NE(clone->GetGroups(), bridge->GetGroups());
  clone->GetSelectedGroup()->SetActive(true);
  EXPECT_FALSE(bridge->GetSelectedGroup()->GetActive());
  EXPECT_NE(clone->GetSelectedGroupLights()->front(), bridge->GetSelectedGroupLights()->front());

  const Bridge copy(*bridge);
  EXPECT_EQ(copy.GetGroups(), bridge->GetGroups());
}

TEST(BridgeTest, TheCertificateCanBeStoredWhileOtherThreadsReadAndCopy) {
  const auto bridge = ReadyBridge();
  // The two texts differ in letter and in length, so a read that mixed them would match neither:
  // it would hold both letters or have a size other than 3000 or 5000.
  const std::string first(3000, 'a');
  const std::string second(5000, 'b');
  bridge->SetCertificate(first);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      bridge->SetCertificate(i % 2 == 0 ? second : first);
    }
    done = true;
  });
  int reads = 0;
  // Runs for as long as the writer does, and for at least 100 reads if the writer finishes early.
  while (!done || reads < 100) {
    // Copying reads the certificate of the shared bridge while the writer may be replacing it, so
    // the copy constructor needs the same protection as the getter. The writer touches no other
    // field.
    const Bridge copy(*bridge);
    const std::string seen = copy.GetCertificate();
    ASSERT_TRUE(seen == first || seen == second);
    // This reads from the shared bridge directly, where the lines above went through a copy.
    const size_t size = bridge->GetCertificate().size();
    ASSERT_TRUE(size == first.size() || size == second.size()) << size;
    ++reads;
  }
  writer.join();
}

}  // namespace
}  // namespace huestream

namespace huestream {
namespace {

// A text of 300 bytes: 150 characters of two bytes each.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "\xC3\xA9";
  return text;
}

// What `object` keeps of `text` handed to its setter.
template <typename Object, typename Set, typename Get>
std::string KeptThrough(Object object, Set set, Get get, const std::string& text) {
  (object.*set)(text);
  // The setter changes this function's own copy of the object, which allows temporaries as
  // arguments. The result is a string of its own, since `object` is gone once the function
  // returns.
  return (object.*get)();
}

TEST(BridgeTest, TheTextsThatTheModelKeepsAreCutBetweenCharacters) {
  const std::string text = LongText();
  // Two bytes for each character mean that this cut falls between characters only if
  // kMaxStoredTextBytes is even. It must also be below 300, or the text would be kept whole and
  // the cases would show nothing. Change LongText along with the limit if either stops being true.
  const std::string cut = text.substr(0, kMaxStoredTextBytes);
  struct Case {
    const char* what;
    // Holds the whole round trip, so that setters, constructors and the proxy node can share one
    // table. The lambdas refer to `text`, which outlives them.
    std::function<std::string()> keep;
  };
  const Case cases[] = {
      {"bridge name", [&] { return KeptThrough(Bridge(nullptr), &Bridge::SetName, &Bridge::GetName, text); }},
      {"bridge id", [&] { return Bridge(text, text, true, nullptr).GetId(); }},
      {"bridge address", [&] { return Bridge(text, text, true, nullptr).GetIpAddress(); }},
      {"bridge model", [&] { return KeptThrough(Bridge(nullptr), &Bridge::SetModelId, &Bridge::GetModelId, text); }},
      {"bridge version",
       [&] { return KeptThrough(Bridge(nullptr), &Bridge::SetApiversion, &Bridge::GetApiversion, text); }},
      {"bridge user", [&] { return KeptThrough(Bridge(nullptr), &Bridge::SetUser, &Bridge::GetUser, text); }},
      {"group name", [&] { return KeptThrough(Group(), &Group::SetName, &Group::GetName, text); }},
      {"group owner", [&] { return KeptThrough(Group(), &Group::SetOwner, &Group::GetOwner, text); }},
      {"group owner's name", [&] { return KeptThrough(Group(), &Group::SetOwnerName, &Group::GetOwnerName, text); }},
      {"proxy name",
       [&] {
         Group g;
         // The node is filled from outside as a plain struct, so its texts can be too long until
         // the group has taken them in.
         g.SetProxyNode({text, text, text, text, true});
         return g.GetProxyNode().Name;
       }},
      {"light", [&] { return Light(text, Location(), text).GetName(); }},
      {"light model", [&] { return KeptThrough(Light(text, Location()), &Light::SetModel, &Light::GetModel, text); }},
      {"scene name", [&] { return Scene(text, text, text).GetName(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.keep(), cut);
  }
}

// What an earlier build wrote of a bridge, whatever it said, reads back within the bounds.
TEST(BridgeTest, ABridgeReadFromTextKeepsItsTextsAndListsWithinTheBounds) {
  const std::string text = LongText();
  JsonNode light = {{"type", "huestream.Light"}, {"Id", text}, {"Name", text}, {"Model", text}};
  JsonNode scene = {{"type", "huestream.Scene"}, {"Tag", text}, {"Name", text}, {"AppData", text}};
  JsonNode group = {{"type", "huestream.Group"}, {"Id", text}, {"Name", text}};
  group["Lights"] = JsonNode::array();
  group["Scenes"] = JsonNode::array();
  // One loop fills both lists. The lights go over their own bound only as long as
  // kMaxStoredGroupLights is less than kMaxStoredScenes + 5; otherwise the check of their number
  // would no longer test any cutting.
  for (size_t i = 0; i < kMaxStoredScenes + 5; ++i) {
    if (i < kMaxStoredGroupLights + 5) group["Lights"].push_back(light);
    group["Scenes"].push_back(scene);
  }
  JsonNode node = {{"type", "huestream.Bridge"}};
  for (const char* key : {"Name", "ModelId", "Apiversion", "Id", "IpAddress", "TcpPort", "SslPort", "ClientKey", "User",
                          "SelectedGroup"}) {
    node[key] = text;
  }
  node["Groups"] = JsonNode::array();
  // Five groups too many, each a copy of the same node, so looking at the first one that is kept
  // is enough below.
  for (size_t i = 0; i < kMaxStoredGroups + 5; ++i) node["Groups"].push_back(group);

  Bridge bridge(nullptr);
  bridge.Deserialize(&node);
  const std::string cut = text.substr(0, kMaxStoredTextBytes);
  for (const std::string& kept :
       {bridge.GetName(), bridge.GetModelId(), bridge.GetApiversion(), bridge.GetId(), bridge.GetIpAddress(),
        bridge.GetClientKey(), bridge.GetUser(), bridge.GetSelectedGroupId()}) {
    EXPECT_EQ(kept, cut);
  }
  // The sizes are asserted, not just expected, because front() on an empty list is undefined.
  ASSERT_EQ(bridge.GetGroups()->size(), kMaxStoredGroups);
  const Group& first = *bridge.GetGroups()->front();
  EXPECT_EQ(first.GetId(), cut);
  EXPECT_EQ(first.GetName(), cut);
  ASSERT_EQ(first.GetLights()->size(), kMaxStoredGroupLights);
  ASSERT_EQ(first.GetScenes()->size(), kMaxStoredScenes);
  const Light& firstLight = *first.GetLights()->front();
  const Scene& firstScene = *first.GetScenes()->front();
  for (const std::string& kept : {firstLight.GetId(), firstLight.GetName(), firstLight.GetModel(), firstScene.GetTag(),
                                  firstScene.GetName(), firstScene.GetAppData()}) {
    EXPECT_EQ(kept, cut);
  }
}

}  // namespace
}  // namespace huestream

// The reading of a full configuration's entertainment groups, pinned field by field on a configuration
// that holds what a careless or hostile bridge may send: repeated keys, lights that are missing or not
// objects, scenes of groups that do not exist, values of the wrong kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "client/connect/ConfigGroupReader.h"
#include "client/model/Json.h"
#include "client/model/StoredBounds.h"

namespace huestream {
namespace {

// A prefix, a number and a suffix as one text, built by appending: GCC 12 at -O3 warns, wrongly, of an
// overlapping copy where a literal is put in front of a temporary text.
std::string Numbered(const char* prefix, size_t number, const char* suffix = "") {
  std::string text(prefix);
  text += std::to_string(number);
  text += suffix;
  return text;
}

// The oddities here answer to parts of the expected text below, so a changed value means working
// out that text again. Parsing keeps the first of two equal keys: light 1 stays 'One', group 10
// stays 'Area' and scene a stays 'For ten'.
constexpr const char* kVariedConfig = R"({
  "config": {"name": "Bridge name", "modelid": "BSB002",
             "whitelist": {"u1": {"name": "App one"}, "u1": {"name": "Repeated"}, "u2": {}, "u3": "x"}},
  "lights": {
    "1": {"name": "One", "modelid": "LCT015", "state": {"on": true, "bri": 200, "reachable": true}},
    "1": {"name": "Repeated one", "modelid": "X"},
    "2": {"name": "Two", "modelid": "LCT016", "state": {"on": false, "bri": 100}},
    "3": {"name": "Three", "state": {"reachable": false, "bri": 50}},
    "4": {"modelid": "LST002", "state": {"bri": "120"}},
    "5": {"name": "Five", "state": {}},
    "6": "not an object"
  },
  "groups": {
    "10": {"name": "Area", "type": "Entertainment", "class": "TV",
           "locations": {"1": [0.5, -2, 0.25], "9": [1, 1, 1], "2": [0, 0], "1": [0, 0, 0], "3": "x",
                         "4": [0.1, 0.2, 0.3, 0.4]},
           "stream": {"active": true, "owner": "u1", "proxymode": "auto", "proxynode": "/bridge/lights/4x"},
           "state": {"any_on": false}},
    "10": {"name": "Repeated group", "type": "Entertainment"},
    "11": {"name": "Room", "type": "Room", "locations": {"1": [0, 0, 0]}},
    "12": {"name": "Free area", "type": "Entertainment", "class": "Free",
           "locations": {"5": [1, 1, 1], "6": [-1, -1, -1], "7": [0, 0, 0]},
           "stream": {"active": true, "owner": "u2", "proxymode": "manual", "proxynode": "/lights/77"}},
    "13": {"type": "Entertainment", "class": 5, "locations": [],
           "stream": {"active": false, "owner": "u1", "proxynode": "/lights/1"}, "state": {"any_on": true}},
    "": {"name": "Empty id", "type": "Entertainment",
         "stream": {"active": true, "owner": "nobody", "proxymode": "auto", "proxynode": "/groups/1"}},
    "14": {"name": "No proxy light", "type": "Entertainment", "locations": {"3": [0, 0, 0]},
           "stream": {"active": "true", "owner": 7, "proxymode": 1, "proxynode": "/lights/"}}
  },
  "scenes": {
    "a": {"name": "For ten", "recycle": false, "appdata": {"data": "x_r10_d1"}},
    "b": {"name": "Recycled", "recycle": true, "appdata": {"data": "x_r10_d1"}},
    "c": {"name": "No flag", "appdata": {"data": "x_r10_d1"}},
    "d": {"name": "For twelve", "recycle": false, "appdata": {"data": "x_r12_d3"}},
    "a": {"name": "Repeated tag", "recycle": false, "appdata": {"data": "x_r10_d2"}},
    "e": {"name": "No app data", "recycle": false},
    "f": {"name": "Missing group", "recycle": false, "appdata": {"data": "x_r99_d1"}},
    "g": {"name": "Second for ten", "recycle": false, "appdata": {"data": "x_r010_d9"}},
    "h": {"recycle": false, "appdata": {"data": "y_r12_dz"}},
    "i": {"name": "Without a group id", "recycle": false, "appdata": {"data": "none"}}
  }
})";

// Repeated keys that the parser drops can still reach the reader in a value built in code: the reader
// gives each the meaning that a look-up and a walk over the members give it.
void AppendRepeatedMembers(JsonNode& root) {
  // emplace_back goes straight to the object's member list and skips the key look-up that
  // operator[] makes, which is what lets a second member of the same name in.
  auto append = [](JsonNode& object, const char* key, JsonNode value) {
    object.get_ref<JsonNode::object_t&>().emplace_back(key, std::move(value));
  };
  // A look-up finds the first light 2, so the name stays 'Two'.
  append(root["lights"], "2", JsonNode::parse(R"({"name": "Second two", "state": {"bri": 10}})"));
  // Location 2 keeps its first place in the order, third after 1 and 9, but takes these later
  // coordinates.
  append(root["groups"]["10"]["locations"], "2", JsonNode::parse("[0.9, 0.8, 0.7]"));
  // Groups are walked, not looked up: the second 12 becomes a group of its own at the end, and
  // both groups 12 get the same scenes.
  append(root["groups"], "12", JsonNode::parse(R"({"name": "Second twelve", "type": "Entertainment"})"));
  // Scenes are walked too: this one joins group 12 through its data, while the first scene a stays
  // with group 10.
  append(root["scenes"], "a",
         JsonNode::parse(R"({"name": "Third a", "recycle": false, "appdata": {"data": "_r12_d"}})"));
  // The first u2 has no name and is the one found, so the owner name of group 12 stays empty.
  append(root["config"]["whitelist"], "u2", JsonNode::parse(R"({"name": "Second u2"})"));
}

std::string Number(double value) {
  char text[32];
  // Six significant digits keep rounding noise out of the expected text: 64 / 254 prints as
  // 0.251969, and 1.0 as 1.
  std::snprintf(text, sizeof(text), "%.6g", value);
  return text;
}

// Every field that the reader sets, one line per group, light and scene.
std::string Describe(const Bridge& bridge) {
  // Groups, lights and scenes are written in the order the bridge holds them, so comparing the
  // text checks the order as well as the values. Flags appear as 0 or 1, the class as its enum
  // number.
  std::string text;
  for (const auto& group : *bridge.GetGroups()) {
    const GroupProxyNode& proxy = group->GetProxyNode();
    text += "group '" + group->GetId() + "' '" + group->GetName() + "' class " +
            std::to_string(static_cast<int>(group->GetClassType())) + " active " + std::to_string(group->GetActive()) +
            " owner '" + group->GetOwner() + "' '" + group->GetOwnerName() + "' proxy '" + proxy.Uri + "' '" +
            proxy.Mode + "' '" + proxy.Name + "' '" + proxy.Model + "' " + std::to_string(proxy.IsReachable) + " on " +
            std::to_string(group->GetOnState()) + " bri " + Number(group->GetBrightnessState()) + "\n";
    for (const auto& light : *group->GetLights()) {
      const Location& at = light->GetPosition();
      text += "  light '" + light->GetId() + "' " + Number(at.GetX()) + " " + Number(at.GetY()) + " " +
              Number(at.GetZ()) + " '" + light->GetName() + "' '" + light->GetModel() + "' " +
              std::to_string(light->GetReachable()) + "\n";
    }
    for (const auto& scene : *group->GetScenes()) {
      text += "  scene '" + scene->GetTag() + "' '" + scene->GetName() + "' '" + scene->GetAppData() + "'\n";
    }
  }
  return text;
}

TEST(ConfigGroupReaderTest, ReadsEveryFieldOfAVariedConfigurationInTheReplysOrder) {
  JsonNode root = json::Parse(kVariedConfig);
  AppendRepeatedMembers(root);
  Bridge bridge("001788FFFE100491", "10.0.0.2", true, std::make_shared<BridgeSettings>());
  // The proxies of groups '' and 14 name no light, and these two texts are what the expected lines
  // show for them.
  bridge.SetName("Bridge name");
  bridge.SetModelId("BSB002");
  // Scenes b and c are left out, since only a recycle flag that is present and false keeps a
  // scene; f names a group that does not exist. The r010 of scene g counts as group 10, and e and
  // i, which name no group, go to the one with the empty id.
  ConfigGroupReader::ReadGroups(root, &bridge);

  // Group 10's brightness is (200 + 120) / 5 / 254 = 0.251969: lights 2 (off), 3 (unreachable) and
  // 9 (not listed) add nothing but count in the divisor, and the text "120" reads as a number.
  // Group 12's is 1 / 3 / 254. Light 1's -2 is limited to -1. Group 13 is not streaming, so its
  // owner and proxy stay empty.
  EXPECT_EQ(
      Describe(bridge),
      R"(group '10' 'Area' class 0 active 1 owner 'u1' 'App one' proxy '/bridge/lights/4x' 'auto' '' 'LST002' 1 on 0 bri 0.251969
  light '1' 0.5 -1 0.25 'One' 'LCT015' 1
  light '9' 1 1 1 '' '' 1
  light '2' 0.9 0.8 0.7 'Two' 'LCT016' 1
  light '3' 0 0 0 'Three' '' 0
  light '4' 0.1 0.2 0.3 '' 'LST002' 1
  scene 'a' 'For ten' 'x_r10_d1'
  scene 'g' 'Second for ten' 'x_r010_d9'
group '12' 'Free area' class 1 active 1 owner 'u2' '' proxy '/lights/77' 'manual' '' '' 1 on 1 bri 0.00131234
  light '5' 1 1 1 'Five' '' 1
  light '6' -1 -1 -1 '' '' 1
  light '7' 0 0 0 '' '' 1
  scene 'd' 'For twelve' 'x_r12_d3'
  scene 'h' '' 'y_r12_dz'
  scene 'a' 'Third a' '_r12_d'
group '13' '' class 2 active 0 owner '' '' proxy '' '' '' '' 1 on 1 bri 0
group '' 'Empty id' class 2 active 1 owner 'nobody' '' proxy '/groups/1' 'auto' 'Bridge name' 'BSB002' 1 on 1 bri 0
  scene 'e' 'No app data' ''
  scene 'i' 'Without a group id' 'none'
group '14' 'No proxy light' class 2 active 1 owner '7' '' proxy '/lights/' '1' 'Bridge name' 'BSB002' 1 on 1 bri 0
  light '3' 0 0 0 'Three' '' 0
group '12' 'Second twelve' class 2 active 0 owner '' '' proxy '' '' '' '' 1 on 1 bri 0
  scene 'd' 'For twelve' 'x_r12_d3'
  scene 'h' '' 'y_r12_dz'
  scene 'a' 'Third a' '_r12_d'
)");
}

TEST(ConfigGroupReaderTest, ListsThatAreNoObjectsGiveGroupsWithoutLightsOrScenes) {
  struct Case {
    const char* name;
    const char* config;
    const char* expected;
  };
  // In the first case the light still comes from the group's locations: without a lights object it
  // has no name or model and counts as reachable. In the second, an array in place of the groups
  // object gives no group at all.
  const Case cases[] = {
      {"lights and scenes of the wrong kind",
       R"({"lights": [], "scenes": 3, "groups": {"1": {"type": "Entertainment", "locations": {"1": [0, 0, 0]}}}})",
       "group '1' '' class 2 active 0 owner '' '' proxy '' '' '' '' 1 on 1 bri 0\n"
       "  light '1' 0 0 0 '' '' 1\n"},
      {"no groups object", R"({"groups": [{"type": "Entertainment"}]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bridge bridge(std::make_shared<BridgeSettings>());
    ConfigGroupReader::ReadGroups(json::Parse(c.config), &bridge);
    EXPECT_EQ(Describe(bridge), c.expected);
  }
}

// A configuration with more of everything than a bridge has keeps the first of each in the reply's order,
// and passes by what has an id longer than a stored text.
TEST(ConfigGroupReaderTest, KeepsTheFirstGroupsLightsAndScenesWithinTheBoundsAndNoLongIds) {
  // One byte past the bound and otherwise an ordinary id of digits, so only its length can rule it
  // out.
  const std::string longId(kMaxStoredTextBytes + 1, '7');
  JsonNode root = {{"lights", JsonNode::object()}, {"groups", JsonNode::object()}, {"scenes", JsonNode::object()}};
  JsonNode& groups = root["groups"];
  // Neither this room nor the group with the long id may use up one of the kMaxStoredGroups
  // places; both come first, so a wrong count would show in the ids kept.
  groups["0"] = {{"type", "Room"}};
  groups[longId] = {{"type", "Entertainment"}};
  const size_t groupCount = kMaxStoredGroups + 3;
  for (size_t g = 1; g <= groupCount; ++g) {
    JsonNode group = {{"type", "Entertainment"}, {"locations", JsonNode::object()}};
    // Put first, so that the id of the first light kept shows whether this one was passed by.
    group["locations"][longId] = JsonNode::array({0, 0, 0});
    for (size_t l = 1; l <= kMaxStoredGroupLights + 3; ++l) {
      // Group 2's third light is 2003: the id tells both the group and the place in it.
      group["locations"][std::to_string(g * 1000 + l)] = JsonNode::array({0, 0, 0});
    }
    groups[std::to_string(g)] = group;
  }
  // Twice the scenes that are kept: sixteen for each of the first groups, so the last kept groups have
  // none.
  JsonNode& scenes = root["scenes"];
  scenes[longId] = {{"recycle", false}, {"appdata", {{"data", "x_r1_d"}}}};
  for (size_t n = 0; n < 2 * kMaxStoredScenes; ++n) {
    // Scenes 0 to 15 name group 1; scene 35 names group 35 / 16 + 1 = 3.
    scenes[Numbered("s", n)] = {{"recycle", false}, {"appdata", {{"data", Numbered("x_r", n / 16 + 1, "_d")}}}};
  }

  Bridge bridge(std::make_shared<BridgeSettings>());
  ConfigGroupReader::ReadGroups(root, &bridge);
  ASSERT_EQ(bridge.GetGroups()->size(), kMaxStoredGroups);
  size_t scenesKept = 0;
  for (size_t g = 1; g <= kMaxStoredGroups; ++g) {
    const Group& group = *bridge.GetGroups()->at(g - 1);
    SCOPED_TRACE(group.GetId());
    // The ids count up, so this checks that the reply's order is kept; sorted as texts, 10 would
    // come before 2.
    EXPECT_EQ(group.GetId(), std::to_string(g));
    ASSERT_EQ(group.GetLights()->size(), kMaxStoredGroupLights);
    EXPECT_EQ(group.GetLights()->front()->GetId(), std::to_string(g * 1000 + 1));
    EXPECT_EQ(group.GetLights()->back()->GetId(), std::to_string(g * 1000 + kMaxStoredGroupLights));
    // The inner min keeps the unsigned subtraction from wrapping once earlier groups have used up
    // the bound. With a bound of 40, say, group 3 would get 40 - 32 = 8 scenes and group 4 none.
    const size_t expected = std::min<size_t>(16, kMaxStoredScenes - std::min(kMaxStoredScenes, (g - 1) * 16));
    ASSERT_EQ(group.GetScenes()->size(), expected);
    if (expected > 0) {
      EXPECT_EQ(group.GetScenes()->front()->GetTag(), Numbered("s", (g - 1) * 16));
    }
    scenesKept += group.GetScenes()->size();
  }
  // The bound is on the scenes of all groups together, not on those of each group.
  EXPECT_EQ(scenesKept, kMaxStoredScenes);
}

}  // namespace
}  // namespace huestream

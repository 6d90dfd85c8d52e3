#include "client/model/Serializable.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/config/BridgeSettings.h"
#include "client/model/Bridge.h"
#include "client/model/Color.h"
#include "client/model/Group.h"
#include "client/model/ObjectBuilder.h"
#include "client/model/effects/LightScript.h"

namespace huestream {
namespace {

class Empty : public Serializable {
 public:
  std::string GetTypeName() const override { return "huestream.Empty"; }
};

// Holds one nested colour read through the shared-pointer form.
class Holder : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;
  void Deserialize(const JsonNode* node) override { color = DeserializeAttribute<Color>(node, "Color", fallback); }
  std::string GetTypeName() const override { return "huestream.Holder"; }
  std::shared_ptr<Color> fallback = std::make_shared<Color>(0.1, 0.2, 0.3);
  std::shared_ptr<Color> color;
};

// Restores the process-wide builder that a test replaced.
class BuilderScope {
 public:
  explicit BuilderScope(std::shared_ptr<ObjectBuilderBase> builder) : saved_(Serializable::GetObjectBuilder()) {
    Serializable::SetObjectBuilder(std::move(builder));
  }
  ~BuilderScope() { Serializable::SetObjectBuilder(saved_); }

 private:
  std::shared_ptr<ObjectBuilderBase> saved_;
};

TEST(SerializableTest, AnObjectWithoutMembersWritesOnlyItsType) {
  EXPECT_EQ(json::Write(json::Parse(Empty().Serialize()), false), R"({"type":"huestream.Empty"})");
}

TEST(SerializableTest, ReadingAnEmptyObjectGivesEveryDefaultAndEmptiesLists) {
  Group group;
  group.Deserialize(R"({"Id": "3", "Name": "TV", "ClassType": "tv",
                        "Lights": [{"type": "huestream.Light", "Id": "1"}]})");
  ASSERT_EQ(group.GetLights()->size(), 1u);
  const auto sharedLights = group.GetLights();

  group.Deserialize(std::string("{}"));
  EXPECT_EQ(group.GetId(), "");
  EXPECT_EQ(group.GetName(), "");
  EXPECT_EQ(group.GetClassType(), GroupClass::Other);
  EXPECT_TRUE(sharedLights->empty());  // the list is refilled in place
  EXPECT_EQ(group.GetLights(), sharedLights);
}

TEST(SerializableTest, TheTypeOfTheObjectReadIsNotChecked) {
  Color color;
  color.Deserialize(R"({"type": "huestream.Group", "R": 0.5, "Alpha": 1})");
  EXPECT_DOUBLE_EQ(color.GetR(), 0.5);
  EXPECT_DOUBLE_EQ(color.GetAlpha(), 1.0);
}

TEST(SerializableTest, AListSkipsElementsThatMakeNoObjectOrOneOfAnotherClass) {
  Group group;
  group.Deserialize(R"({"Lights": [
      {"type": "huestream.Light", "Id": "1"},
      {"Id": "no type"},
      {"type": "huestream.Color", "R": 1},
      {"type": "huestream.Unknown"},
      {"type": 5},
      7, "text", null, [],
      {"type": "huestream.Light", "Id": "2"}]})");
  const auto& lights = *group.GetLights();
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0]->GetId(), "1");
  EXPECT_EQ(lights[1]->GetId(), "2");
}

TEST(SerializableTest, ANestedObjectOfAnotherClassGivesTheDefault) {
  struct Case {
    const char* text;
    bool fromDocument;
  };
  const Case cases[] = {
      {R"({"Color": {"type": "huestream.Color", "R": 1}})", true},
      {R"({"Color": {"type": "huestream.Light", "Id": "1"}})", false},
      {R"({"Color": {"R": 1}})", false},
      {R"({"Color": 3})", false},
      {R"({})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Holder holder;
    holder.Deserialize(std::string(c.text));
    ASSERT_NE(holder.color, nullptr);
    EXPECT_EQ(holder.color != holder.fallback, c.fromDocument);
  }
}

TEST(SerializableTest, AListWrittenAndReadBackKeepsItsOrder) {
  Group group;
  for (const char* id : {"9", "2", "5"}) {
    group.AddLight(id, 0, 0, 0);
  }
  Group read;
  read.Deserialize(group.Serialize());
  ASSERT_EQ(read.GetLights()->size(), 3u);
  EXPECT_EQ((*read.GetLights())[0]->GetId(), "9");
  EXPECT_EQ((*read.GetLights())[1]->GetId(), "2");
  EXPECT_EQ((*read.GetLights())[2]->GetId(), "5");

  read.Deserialize(std::string(R"({"Lights": []})"));
  EXPECT_TRUE(read.GetLights()->empty());
}

TEST(SerializableTest, TheBuilderMakesOnlyTheExactNamesItKnows) {
  ObjectBuilder builder(nullptr);
  for (const char* name : {"huestream.LightScript", "huestream.Light", "huestream.Color", "huestream.Location",
                           "huestream.Bridge", "huestream.Group", "huestream.Action", "huestream.Scene"}) {
    SCOPED_TRACE(name);
    const auto made = builder.Create(name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeName(), name);
  }
  for (const char* name : {"huestream.light", "huestream.Light ", "Light", "", "huestream.", "huestream.ManualEffect",
                           "huestream.HueStreamData", "huestream.Rand", "huestream.RandomAnimation",
                           "huestream.CurveAnimation", "huestream.AreaEffect"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(builder.Create(name), nullptr);
  }
}

TEST(SerializableTest, BridgesReadFromJsonCarryTheBuildersSettings) {
  const auto settings = std::make_shared<BridgeSettings>();
  BuilderScope scope(std::make_shared<ObjectBuilder>(settings));
  const JsonNode node = json::Parse(R"({"Bridge": {"type": "huestream.Bridge", "Id": "b"}})");
  const auto bridge = Serializable::DeserializeAttribute<Bridge>(&node, "Bridge", nullptr);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(bridge->GetId(), "b");
  EXPECT_EQ(bridge->GetSettings(), settings);
}

TEST(SerializableTest, WithoutABuilderNoObjectIsMade) {
  BuilderScope scope(nullptr);
  Group group;
  group.Deserialize(R"({"Lights": [{"type": "huestream.Light", "Id": "1"}]})");
  EXPECT_TRUE(group.GetLights()->empty());
}

TEST(SerializableTest, ALightScriptReadsBackItsActionsInOrder) {
  LightScript script("show");
  script.AddAction(std::make_shared<Action>("first", 0));
  script.AddAction(std::make_shared<Action>("second", 3));
  const std::string text = script.Serialize();
  EXPECT_EQ(json::Write(json::Parse(text), false),
            R"({"type":"huestream.LightScript","Name":"show","Actions":[)"
            R"({"type":"huestream.Action","Name":"first"},{"type":"huestream.Action","Name":"second"}]})");

  const JsonNode node = json::Parse(text);
  const auto read = Serializable::DeserializeObject(&node);
  const auto readScript = std::dynamic_pointer_cast<LightScript>(read);
  ASSERT_NE(readScript, nullptr);
  EXPECT_EQ(readScript->GetName(), "show");
  ASSERT_EQ(readScript->GetActions()->size(), 2u);
  EXPECT_EQ((*readScript->GetActions())[1]->GetName(), "second");
}

TEST(SerializableTest, AChildThatIsAbsentReadsAsAnEmptyObject) {
  const JsonNode node = json::Parse(R"({"type": "huestream.Color", "Child": {"a": 1}})");
  EXPECT_TRUE(Serializable::GetChildNode(&node, "Missing").is_object());
  EXPECT_TRUE(Serializable::GetChildNode(&node, "Missing").empty());
  EXPECT_EQ(json::GetInt32(Serializable::GetChildNode(&node, "Child"), "a"), 1);
  EXPECT_EQ(Serializable::GetTypeNameFromNode(&node), "huestream.Color");
  const JsonNode none = json::Parse("[]");
  EXPECT_EQ(Serializable::GetTypeNameFromNode(&none), "");
}

}  // namespace
}  // namespace huestream

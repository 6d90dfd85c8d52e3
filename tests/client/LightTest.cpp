#include "client/model/Light.h"

#include <gtest/gtest.h>

namespace huestream {
namespace {

TEST(LightTest, ANewLightIsReachableAndBlackWithoutOpacity) {
  const Light light("5", Location(0.1, 0.2), "Lamp", "LCT015", false);
  EXPECT_EQ(light.GetId(), "5");
  EXPECT_FALSE(light.GetReachable());
  EXPECT_DOUBLE_EQ(light.GetColor().GetAlpha(), 0.0);
  EXPECT_DOUBLE_EQ(light.GetPosition().GetZ(), 0.0);
  EXPECT_TRUE(Light().GetReachable());
}

TEST(LightTest, WritesItsMembersInOrder) {
  Light light("5", Location(0.5, -1.0, 0.25), "Lamp", "LCT015", true);
  light.SetColor(Color(1.0, 0.5, 0.0, 1.0));
  EXPECT_EQ(json::Write(json::Parse(light.Serialize()), false),
            R"({"type":"huestream.Light","Id":"5","Name":"Lamp","Model":"LCT015",)"
            R"("Color":{"type":"huestream.Color","R":1.0,"G":0.5,"B":0.0,"Alpha":1.0},)"
            R"("Position":{"type":"huestream.Location","X":0.5,"Y":-1.0,"Z":0.25}})");
}

TEST(LightTest, ReadsBackEverythingButTheReachableFlag) {
  Light light("12", Location(0.5, -1.0, 0.25), "Lamp", "LCT015", false);
  light.SetColor(Color(0.1, 0.2, 0.3, 0.4));
  Light read;
  read.Deserialize(light.Serialize());
  EXPECT_EQ(read.GetId(), "12");
  EXPECT_EQ(read.GetName(), "Lamp");
  EXPECT_EQ(read.GetModel(), "LCT015");
  EXPECT_DOUBLE_EQ(read.GetColor().GetB(), 0.3);
  EXPECT_DOUBLE_EQ(read.GetColor().GetAlpha(), 0.4);
  EXPECT_DOUBLE_EQ(read.GetPosition().GetY(), -1.0);
  EXPECT_TRUE(read.GetReachable());  // not written: a light read back is reachable
}

TEST(LightTest, AbsentNestedObjectsLeaveColourAndPosition) {
  Light read("1", Location(0.3, 0.3, 0.3));
  read.SetColor(Color(0.7, 0.7, 0.7));
  read.Deserialize(std::string(R"({"Id": "2"})"));
  EXPECT_EQ(read.GetId(), "2");
  EXPECT_EQ(read.GetName(), "");
  EXPECT_DOUBLE_EQ(read.GetColor().GetR(), 0.7);
  EXPECT_DOUBLE_EQ(read.GetPosition().GetX(), 0.3);
}

TEST(LightTest, ClonesShareNothing) {
  auto lights = std::make_shared<LightList>();
  lights->push_back(std::make_shared<Light>("1", Location(0.1, 0.2, 0.3), "A", "M", false));
  lights->push_back(std::make_shared<Light>("2", Location()));
  (*lights)[0]->SetColor(Color(0.1, 0.2, 0.3, 0.4));

  const auto clones = CloneLightList(lights);
  ASSERT_EQ(clones->size(), 2u);
  const Light& clone = *(*clones)[0];
  EXPECT_NE(&clone, (*lights)[0].get());
  EXPECT_EQ(clone.GetId(), "1");
  EXPECT_EQ(clone.GetName(), "A");
  EXPECT_FALSE(clone.GetReachable());
  EXPECT_DOUBLE_EQ(clone.GetColor().GetAlpha(), 0.4);
  EXPECT_DOUBLE_EQ(clone.GetPosition().GetZ(), 0.3);

  (*clones)[0]->SetColor(Color(1, 1, 1));
  EXPECT_DOUBLE_EQ((*lights)[0]->GetColor().GetR(), 0.1);
  EXPECT_TRUE(CloneLightList(nullptr)->empty());
}

}  // namespace
}  // namespace huestream

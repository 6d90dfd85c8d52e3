#include "client/model/Group.h"

#include <gtest/gtest.h>

namespace huestream {
namespace {

TEST(GroupTest, TheClassIsWrittenAsTextAndReadByExactText) {
  struct Case {
    GroupClass written;
    const char* text;
  };
  const Case writes[] = {{GroupClass::Tv, "tv"},
                         {GroupClass::Free, "free"},
                         {GroupClass::Other, "other"},
                         {static_cast<GroupClass>(7), "other"},
                         {static_cast<GroupClass>(-1), "other"}};
  for (const Case& c : writes) {
    Group group;
    group.SetClassType(c.written);
    EXPECT_EQ(json::GetText(json::Parse(group.Serialize()), "ClassType"), c.text);
  }

  struct ReadCase {
    const char* document;
    GroupClass read;
  };
  const ReadCase reads[] = {
      {R"({"ClassType": "tv"})", GroupClass::Tv},    {R"({"ClassType": "free"})", GroupClass::Free},
      {R"({"ClassType": "TV"})", GroupClass::Other}, {R"({"ClassType": "free "})", GroupClass::Other},
      {R"({"ClassType": 1})", GroupClass::Other},    {R"({})", GroupClass::Other}};
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(c.document);
    Group group;
    group.SetClassType(GroupClass::Tv);
    group.Deserialize(std::string(c.document));
    EXPECT_EQ(group.GetClassType(), c.read);
  }
}

TEST(GroupTest, WritesItsMembersInOrderAndReadsThemBack) {
  Group group;
  group.SetId("3");
  group.SetName("Living");
  group.SetClassType(GroupClass::Free);
  group.SetActive(true);
  group.SetOwner("user");
  group.AddLight("7", 0.5, 0.25, 0.0, "Lamp", "LCT", true);
  group.GetScenes()->push_back(std::make_shared<Scene>("s1", "Relax", "x_r3_d1"));

  const std::string text = group.Serialize();
  EXPECT_EQ(json::Write(json::Parse(text), false),
            R"({"type":"huestream.Group","Id":"3","Name":"Living","ClassType":"free","Lights":[)"
            R"({"type":"huestream.Light","Id":"7","Name":"Lamp","Model":"LCT",)"
            R"("Color":{"type":"huestream.Color","R":0.0,"G":0.0,"B":0.0,"Alpha":0.0},)"
            R"("Position":{"type":"huestream.Location","X":0.5,"Y":0.25,"Z":0.0}}],)"
            R"("Scenes":[{"type":"huestream.Scene","Tag":"s1","Name":"Relax","AppData":"x_r3_d1"}]})");

  Group read;
  read.Deserialize(text);
  EXPECT_EQ(read.GetId(), "3");
  EXPECT_EQ(read.GetClassType(), GroupClass::Free);
  EXPECT_FALSE(read.GetActive());  // stream state is not stored
  EXPECT_EQ(read.GetOwner(), "");
  ASSERT_EQ(read.GetLights()->size(), 1u);
  EXPECT_EQ((*read.GetLights())[0]->GetName(), "Lamp");
  ASSERT_EQ(read.GetScenes()->size(), 1u);
  EXPECT_EQ((*read.GetScenes())[0]->GetAppData(), "x_r3_d1");
}

TEST(GroupTest, AGroupReadWithoutListsHasEmptyLists) {
  Group read;
  read.Deserialize(std::string(R"({"Id": "1"})"));
  ASSERT_NE(read.GetLights(), nullptr);
  ASSERT_NE(read.GetScenes(), nullptr);
  EXPECT_TRUE(read.GetLights()->empty());
  EXPECT_TRUE(read.GetScenes()->empty());
}

TEST(GroupTest, AddLightLimitsThePositionAndUpdatesAKnownLightInPlace) {
  Group group;
  group.AddLight("1", 1.7, -3.0, 0.5, "A", "M1", true);
  group.AddLight("2", 0.0, 0.0, 0.0);
  (*group.GetLights())[0]->SetColor(Color(0.2, 0.2, 0.2));
  group.AddLight("1", 0.1, 0.2, 0.3, "B", "M2", false);

  const auto& lights = *group.GetLights();
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0]->GetId(), "1");
  EXPECT_EQ(lights[0]->GetName(), "B");
  EXPECT_EQ(lights[0]->GetModel(), "M2");
  EXPECT_FALSE(lights[0]->GetReachable());
  EXPECT_DOUBLE_EQ(lights[0]->GetPosition().GetX(), 0.1);
  EXPECT_DOUBLE_EQ(lights[0]->GetColor().GetR(), 0.2);
  EXPECT_EQ(lights[1]->GetId(), "2");

  Group limited;
  limited.AddLight("1", 1.7, -3.0, 0.5);
  EXPECT_DOUBLE_EQ((*limited.GetLights())[0]->GetPosition().GetX(), 1.0);
  EXPECT_DOUBLE_EQ((*limited.GetLights())[0]->GetPosition().GetY(), -1.0);
}

TEST(GroupTest, ACloneHasItsOwnLightsAndSharesTheScenes) {
  auto group = std::make_shared<Group>();
  group->SetId("4");
  group->AddLight("1", 0, 0, 0);
  const auto clone = group->Clone();
  EXPECT_EQ(clone->GetId(), "4");

  (*clone->GetLights())[0]->SetColor(Color(1, 0, 0));
  EXPECT_DOUBLE_EQ((*group->GetLights())[0]->GetColor().GetR(), 0.0);
  clone->GetScenes()->push_back(std::make_shared<Scene>());
  EXPECT_EQ(group->GetScenes()->size(), 1u);

  const Group copy(*group);
  EXPECT_EQ(copy.GetLights(), group->GetLights());

  auto groups = std::make_shared<GroupList>(GroupList{group});
  const auto clones = CloneGroupList(groups);
  ASSERT_EQ(clones->size(), 1u);
  EXPECT_NE((*clones)[0], group);
  EXPECT_NE((*clones)[0]->GetLights(), group->GetLights());
}

}  // namespace
}  // namespace huestream

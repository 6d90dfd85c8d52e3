#include "client/model/Scene.h"
#include "client/model/StoredBounds.h"

#include <string>

#include <gtest/gtest.h>

namespace huestream {
namespace {

TEST(SceneTest, TheGroupIdIsTheNumberOfTheLastMarker) {
  struct Case {
    const char* appData;
    const char* groupId;
  };
  const Case cases[] = {
      {"abc_r1_d2_r3_d4", "3"},
      {"scene_r42_d1", "42"},
      {"x_r007_d", "7"},
      {"_r_r5_d", "5"},
      {"r5_d", ""},
      {"abc_r12x_d", ""},
      {"_r12", ""},
      {"", ""},
      {"_r2147483647_d", "2147483647"},
      {"_r000000000000000000000012_d", "12"},
      // Too long for 32 bits: no group, rather than some other number.
      {"_r2147483648_d", ""},
      {"_r99999999999999999999_d", ""},
      {"_r1_d _r99999999999999999999_d", ""},
      // Like the pattern it replaces, a match does not span lines: the first line with one counts.
      {"a_r1_d_r2_d\nb_r3_d", "2"},
      {"none\r\nb_r3_d", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appData);
    EXPECT_EQ(Scene("tag", "name", c.appData).GetAppDataGroupId(), c.groupId);
  }
}

// A scene keeps the start of a long application data, within the bound of a stored text, and finds the
// group there.
TEST(SceneTest, AVeryLongApplicationDataIsCutAndSearchedSafely) {
  std::string appData;
  for (int i = 0; i < 50; ++i) {
    appData += "_r";
  }
  appData += "17_d";
  appData += std::string(1000000, 'x');
  const Scene scene("", "", appData);
  EXPECT_EQ(scene.GetAppData(), appData.substr(0, kMaxStoredTextBytes));
  EXPECT_EQ(scene.GetAppDataGroupId(), "17");
}

TEST(SceneTest, WritesItsMembersInOrderAndReadsThemBack) {
  const Scene scene("tag1", "Relax", "app_r3_d1");
  EXPECT_EQ(json::Write(json::Parse(scene.Serialize()), false),
            R"({"type":"huestream.Scene","Tag":"tag1","Name":"Relax","AppData":"app_r3_d1"})");
  Scene read("x", "y", "z");
  read.Deserialize(scene.Serialize());
  EXPECT_EQ(read.GetTag(), "tag1");
  EXPECT_EQ(read.GetName(), "Relax");
  EXPECT_EQ(read.GetAppData(), "app_r3_d1");
  read.Deserialize(std::string("{}"));
  EXPECT_EQ(read.GetTag(), "");
}

}  // namespace
}  // namespace huestream

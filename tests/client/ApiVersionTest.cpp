/*
 * Runs ApiVersion over tables of texts and of version pairs. The first test reads a text and
 * checks validity and the three numbers; the second checks the order that operator< gives and the
 * text made from three numbers.
 */
#include "client/model/ApiVersion.h"

#include <string>

#include <gtest/gtest.h>

namespace huestream {
namespace {

TEST(ApiVersionTest, ParsesTheFirstThreeDottedNumbers) {
  struct Case {
    const char* text;
    bool valid;
    int32_t major, minor, build;
  };
  const Case cases[] = {
      {"1.24.0", true, 1, 24, 0},
      {"1.24.0.1", true, 1, 24, 0},
      {"version 1.24.0 (beta)", true, 1, 24, 0},
      {"01.022.0003", true, 1, 22, 3},
      {"1.2.x3.4.5", true, 3, 4, 5},
      {"1.22", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"a.b.c", false, 0, 0, 0},
      {"1..2.3", false, 0, 0, 0},
      {"2147483647.0.1", true, 2147483647, 0, 1},
      // A number too long for 32 bits makes the version invalid.
      {"2147483648.0.0", false, 0, 0, 0},
      {"1.99999999999999999999.0", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ApiVersion version{std::string(c.text)};
    // The text is kept as given, even when no version can be read from it.
    EXPECT_EQ(version.GetText(), c.text);
    EXPECT_EQ(version.IsValid(), c.valid);
    if (c.valid) {
      EXPECT_EQ(version.GetMajor(), c.major);
      EXPECT_EQ(version.GetMinor(), c.minor);
      EXPECT_EQ(version.GetBuild(), c.build);
    }
  }
}

// The first number that differs decides: 1.21.9 is below 1.22.0 although 9 is above 0.
TEST(ApiVersionTest, ComparesNumberByNumber) {
  struct Case {
    ApiVersion left, right;
    bool less;
  };
  const Case cases[] = {
      {ApiVersion(1, 21, 9), ApiVersion(1, 22, 0), true}, {ApiVersion(1, 22, 0), ApiVersion(1, 22, 0), false},
      {ApiVersion(2, 0, 0), ApiVersion(1, 22, 0), false}, {ApiVersion(1, 22, 0), ApiVersion(1, 22, 1), true},
      {ApiVersion(0, 99, 99), ApiVersion(1, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.GetText() + " < " + c.right.GetText());
    EXPECT_EQ(c.left < c.right, c.less);
  }
  EXPECT_EQ(ApiVersion(1, 22, 0).GetText(), "1.22.0");
}

}  // namespace
}  // namespace huestream

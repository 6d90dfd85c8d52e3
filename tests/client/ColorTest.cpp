/*
 * Checks Color as four channels: construction, scaling to a brightness, clamping and the JSON
 * form. ExpectChannels compares all four at once, so each test also notices a change to a channel
 * that it did not mean to touch.
 */
#include "client/model/Color.h"

#include <limits>

#include <gtest/gtest.h>

namespace huestream {
namespace {

void ExpectChannels(const Color& color, double r, double g, double b, double alpha) {
  EXPECT_DOUBLE_EQ(color.GetR(), r);
  EXPECT_DOUBLE_EQ(color.GetG(), g);
  EXPECT_DOUBLE_EQ(color.GetB(), b);
  EXPECT_DOUBLE_EQ(color.GetAlpha(), alpha);
}

// Without arguments a colour is transparent black, but three channels alone make an opaque one.
TEST(ColorTest, ConstructorsSetTheOpacity) {
  ExpectChannels(Color(), 0, 0, 0, 0);
  ExpectChannels(Color(0.1, 0.2, 0.3), 0.1, 0.2, 0.3, 1.0);
  ExpectChannels(Color(0.1, 0.2, 0.3, 0.4), 0.1, 0.2, 0.3, 0.4);
}

// The brightness is first limited to 0 to 1, then the channels are scaled by brightness / largest
// channel. For 0.2, 0.4, 0.8 at 0.5 the factor is 0.625, which gives 0.125, 0.25, 0.5. The opacity
// stays at 0.3 throughout. If the largest channel is zero, nothing changes, even with negative
// channels beside it.
TEST(ColorTest, ApplyBrightnessMakesTheLargestChannelTheBrightness) {
  struct Case {
    Color color;
    double brightness;
    double r, g, b;
  };
  const Case cases[] = {
      {Color(0.2, 0.4, 0.8, 0.3), 0.5, 0.125, 0.25, 0.5},
      {Color(0.2, 0.4, 0.8, 0.3), 2.0, 0.25, 0.5, 1.0},
      {Color(0.2, 0.4, 0.8, 0.3), -1.0, 0.0, 0.0, 0.0},
      {Color(0.9, 0.3, 0.0, 0.3), 0.3, 0.3, 0.1, 0.0},
      // Black stays black instead of dividing by zero.
      {Color(0.0, 0.0, 0.0, 0.3), 0.7, 0.0, 0.0, 0.0},
      {Color(-0.5, 0.0, -0.1, 0.3), 0.7, -0.5, 0.0, -0.1},
  };
  for (const Case& c : cases) {
    Color color = c.color;
    color.ApplyBrightness(c.brightness);
    SCOPED_TRACE(c.brightness);
    ExpectChannels(color, c.r, c.g, c.b, 0.3);
  }
}

// Infinities go to the nearest end of the range. NaN needs its own rule, since comparisons with it
// are false.
TEST(ColorTest, ClampLimitsEveryChannelAndTurnsNotANumberIntoZero) {
  Color color(1.5, -0.2, 0.5, 2.0);
  color.Clamp();
  ExpectChannels(color, 1, 0, 0.5, 1);

  Color notANumber(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN());
  notANumber.Clamp();
  ExpectChannels(notANumber, 0, 1, 0, 0);
}

// Opacity is left out: 0.9 does not win over the blue of 0.3.
TEST(ColorTest, CurrentBrightnessIsTheLargestColourChannel) {
  EXPECT_DOUBLE_EQ(Color(0.1, 0.7, 0.3, 0.0).GetCurrentBrightness(), 0.7);
  EXPECT_DOUBLE_EQ(Color(0.1, 0.2, 0.3, 0.9).GetCurrentBrightness(), 0.3);
}

TEST(ColorTest, WritesItsChannelsInOrderAndReadsThemBack) {
  const Color color(0.5, 0.25, 1.0, 0.75);
  EXPECT_EQ(json::Write(json::Parse(color.Serialize()), false),
            R"({"type":"huestream.Color","R":0.5,"G":0.25,"B":1.0,"Alpha":0.75})");
  Color read(0.9, 0.9, 0.9, 0.9);
  read.Deserialize(color.Serialize());
  ExpectChannels(read, 0.5, 0.25, 1.0, 0.75);
}

// Missing channels become 0 and don't keep the old 0.9. The opacity does too, unlike the 1.0 of
// the constructor with three channels. A number written as text is accepted.
TEST(ColorTest, AMissingOpacityReadsAsTransparent) {
  Color read(0.9, 0.9, 0.9, 0.9);
  read.Deserialize(std::string(R"({"R": 1, "G": "0.5"})"));
  ExpectChannels(read, 1.0, 0.5, 0.0, 0.0);
}

}  // namespace
}  // namespace huestream

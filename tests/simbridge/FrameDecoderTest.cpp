/*
 * Feeds hand-built byte frames to DecodeFrame and checks both outcomes: a decoded frame, or no
 * frame and an error text. One helper builds a bare 16-byte header and another appends two light
 * records to it. The malformed cases start from that valid two-light frame and make a single
 * change, so a refusal can be tied to the change that caused it.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/bridge_sim/FrameDecoder.h"

namespace {

using bridgesim::DecodeFrame;

// The tests patch this header by offset: 9 and 10 hold the version, 11 the sequence number, 14 the
// colour space.
std::vector<uint8_t> Header(uint8_t sequence) {
  return {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 0x01, 0x00, sequence, 0x00, 0x00, 0x00, 0x00};
}

// Two lights, "7" at (1.0, 0.5, 0.0) and "12" at (1.0, 0.0, 0.25), sequence number 3.
std::vector<uint8_t> TwoLightFrame() {
  std::vector<uint8_t> bytes = Header(3);
  const std::vector<uint8_t> lights = {0x00, 0x00, 0x07, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x00,
                                       0x00, 0x00, 0x0C, 0xFF, 0xFF, 0x00, 0x00, 0x3F, 0xFF};
  // 16 header bytes and two 9-byte records make 34 bytes, with the second record starting at
  // offset 25.
  bytes.insert(bytes.end(), lights.begin(), lights.end());
  return bytes;
}

TEST(FrameDecoder, DecodesEachLightsSixteenBitColoursInOrder) {
  const std::vector<uint16_t> group = {7, 12};
  const bridgesim::FrameCheck check = DecodeFrame(TwoLightFrame(), group);
  ASSERT_TRUE(check.frame.has_value()) << check.error;
  EXPECT_EQ(check.frame->sequence, 3);
  EXPECT_EQ(check.frame->colourSpace, 0);
  ASSERT_EQ(check.frame->lights.size(), 2U);
  EXPECT_EQ(check.frame->lights[0].lightId, 7);
  EXPECT_EQ(check.frame->lights[0].red, 0xFFFF);
  // The bytes 0x7F, 0xFF are read high byte first; the other order would give 0xFF7F.
  EXPECT_EQ(check.frame->lights[0].green, 0x7FFF);
  EXPECT_EQ(check.frame->lights[0].blue, 0);
  EXPECT_EQ(check.frame->lights[1].lightId, 12);
  EXPECT_EQ(check.frame->lights[1].green, 0);
  EXPECT_EQ(check.frame->lights[1].blue, 0x3FFF);
}

TEST(FrameDecoder, AcceptsAHeaderWithoutLightsAndTheXyColourSpace) {
  // With no records after the header, an empty group is enough; 255 is the largest value the
  // sequence byte can hold.
  std::vector<uint8_t> bytes = Header(255);
  bytes[14] = 0x01;
  const bridgesim::FrameCheck check = DecodeFrame(bytes, {});
  ASSERT_TRUE(check.frame.has_value()) << check.error;
  EXPECT_EQ(check.frame->sequence, 255);
  EXPECT_EQ(check.frame->colourSpace, 1);
  EXPECT_TRUE(check.frame->lights.empty());
}

struct Malformed {
  const char* what;
  size_t offset;  // byte to change, or the length to cut to when `cut` is set
  uint8_t value;
  bool cut;
  const char* reason;  // a part of the error text
};

// Offsets refer to the 34-byte frame. Cutting it to 33 leaves 17 bytes of records, which 9 does
// not divide. Offset 27 is the low byte of the second light's id: 0x0D makes it 13, outside the
// group {7, 12}, and 0x07 repeats the first light.
constexpr Malformed kMalformed[] = {
    {"shorter than the header", 15, 0, true, "shorter"},
    {"a wrong header", 0, 'h', false, "HueStream"},
    {"version 2.0", 9, 0x02, false, "version"},
    {"minor version 1", 10, 0x01, false, "version"},
    {"a reserved byte set", 12, 0x01, false, "reserved"},
    {"the last reserved byte set", 15, 0x80, false, "reserved"},
    {"colour space 2", 14, 0x02, false, "colour space"},
    {"a record cut short", 33, 0, true, "multiple of 9"},
    {"a device type that is not a light", 25, 0x01, false, "device type"},
    {"a light outside the group", 27, 0x0D, false, "not in the streamed group"},
    {"the same light twice", 27, 0x07, false, "twice"},
};

TEST(FrameDecoder, RefusesEveryMalformedFrameWithAReason) {
  const std::vector<uint16_t> group = {7, 12};
  for (const Malformed& c : kMalformed) {
    std::vector<uint8_t> bytes = TwoLightFrame();
    if (c.cut) {
      bytes.resize(c.offset);
    } else {
      bytes[c.offset] = c.value;
    }
    const bridgesim::FrameCheck check = DecodeFrame(bytes, group);
    EXPECT_FALSE(check.frame.has_value()) << c.what;
    // Matching the text shows that the frame was refused for the intended reason and not by some
    // other check.
    EXPECT_NE(check.error.find(c.reason), std::string::npos) << c.what << ": " << check.error;
  }
}

}  // namespace

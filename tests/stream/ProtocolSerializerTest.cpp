#include "client/stream/ProtocolSerializer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace huestream {
namespace {

std::vector<uint8_t> Header(uint8_t sequence, uint8_t colorSpace) {
  return {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm', 0x01, 0x00, sequence, 0x00, 0x00, colorSpace, 0x00};
}

void Append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> more) { bytes.insert(bytes.end(), more); }

class ProtocolSerializerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Light> AddLight(const std::string& id, const Color& color) {
    group_->AddLight(id, 0, 0, 0);
    auto light = group_->GetLights()->back();
    light->SetColor(color);
    return light;
  }

  std::vector<uint8_t> Serialize(uint8_t sequence, int32_t colorSpace = 0) {
    auto options = std::make_shared<StreamOptions>(colorSpace);
    options->SetGroup(group_);
    return ProtocolSerializer(options).Serialize(sequence);
  }

  std::shared_ptr<Group> group_ = std::make_shared<Group>();
};

TEST_F(ProtocolSerializerTest, BuildsTheHeaderAndOneRecordPerLight) {
  AddLight("7", Color(1.0, 0.5, 0.0));
  AddLight("12", Color(2.0, -1.0, 0.25));
  std::vector<uint8_t> expected = Header(3, 0);
  Append(expected, {0x00, 0x00, 0x07, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x00});
  Append(expected, {0x00, 0x00, 0x0C, 0xFF, 0xFF, 0x00, 0x00, 0x3F, 0xFF});
  EXPECT_EQ(Serialize(3), expected);
}

TEST_F(ProtocolSerializerTest, EveryByteValueArrivesAsItsMultipleOf257) {
  for (int n = 0; n < 256; ++n) {
    const double channel = n / 255.0;
    AddLight(std::to_string(n + 1), Color(channel, channel, channel));
  }
  const auto bytes = Serialize(0);
  ASSERT_EQ(bytes.size(), 16u + 9u * 256u);
  for (int n = 0; n < 256; ++n) {
    const uint8_t* record = bytes.data() + 16 + 9 * n;
    const int expected = n * 257;
    for (int channel = 0; channel < 3; ++channel) {
      const int value = record[3 + 2 * channel] << 8 | record[4 + 2 * channel];
      ASSERT_EQ(value, expected) << "byte " << n << " channel " << channel;
    }
  }
}

TEST_F(ProtocolSerializerTest, CarriesTheColourSpaceLowByteAndTheSequenceNumber) {
  AddLight("1", Color(0.5, 0.5, 0.5));
  const auto plain = Serialize(255, 0);
  const auto withSpace = Serialize(255, 0x101);
  EXPECT_EQ(plain[11], 255);
  EXPECT_EQ(withSpace[14], 0x01);
  EXPECT_TRUE(std::equal(plain.begin() + 16, plain.end(), withSpace.begin() + 16));
}

TEST_F(ProtocolSerializerTest, EncodesLightIdsLikeADecimalConversion) {
  struct Case {
    const char* id;
    int encoded;  // -1: cannot be encoded
  };
  const Case cases[] = {
      {"5", 5},
      {"70000", 0x1170},
      {"65535", 0xFFFF},
      {" 12", 12},
      {"\t+7", 7},
      {"12abc", 12},
      {"4294967295", 0xFFFF},
      {"-1", 0xFFFF},
      {"0", 0},
      {"", -1},
      {"abc", -1},
      {"-", -1},
      {" ", -1},
      {"4294967296", -1},
      {"99999999999999999999999", -1},
      {"x12", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto encoded = ProtocolSerializer::EncodeLightId(c.id);
    if (c.encoded < 0) {
      EXPECT_FALSE(encoded.has_value());
    } else {
      ASSERT_TRUE(encoded.has_value());
      EXPECT_EQ(*encoded, c.encoded);
    }
  }
}

TEST_F(ProtocolSerializerTest, ALightWhoseIdCannotBeEncodedIsLeftOut) {
  AddLight("abc", Color(1, 1, 1));
  AddLight("2", Color(1, 0, 0));
  AddLight("4294967296", Color(1, 1, 1));
  std::vector<uint8_t> expected = Header(0, 0);
  Append(expected, {0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(Serialize(0), expected);
}

TEST_F(ProtocolSerializerTest, AChannelThatIsNotANumberIsSentAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto light = AddLight("1", Color(nan, inf, -inf));
  std::vector<uint8_t> expected = Header(0, 0);
  Append(expected, {0x00, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
  EXPECT_EQ(Serialize(0), expected);
  EXPECT_TRUE(std::isnan(light->GetColor().GetR()));  // the light itself is not changed
}

TEST_F(ProtocolSerializerTest, AGroupWithoutLightsOrNoGroupGivesTheHeaderAlone) {
  EXPECT_EQ(Serialize(9), Header(9, 0));
  EXPECT_EQ(ProtocolSerializer(std::make_shared<StreamOptions>(2)).Serialize(1), Header(1, 2));
  EXPECT_EQ(ProtocolSerializer(nullptr).Serialize(1), Header(1, 0));
}

TEST_F(ProtocolSerializerTest, SixtyFourLightsFillAReusedBufferWithoutGrowingIt) {
  for (int i = 1; i <= 64; ++i) {
    AddLight(std::to_string(i), Color(0.5, 0.5, 0.5));
  }
  auto options = std::make_shared<StreamOptions>(0);
  options->SetGroup(group_);
  const ProtocolSerializer serializer(options);
  std::vector<uint8_t> buffer;
  serializer.Serialize(0, &buffer);
  ASSERT_EQ(buffer.size(), 592u);
  const uint8_t* storage = buffer.data();
  serializer.Serialize(1, &buffer);
  EXPECT_EQ(buffer.data(), storage);
  EXPECT_EQ(buffer.size(), 592u);
  EXPECT_EQ(buffer[11], 1);
}

TEST_F(ProtocolSerializerTest, TheGroupCanBeReplacedWhileFramesAreBuilt) {
  auto options = std::make_shared<StreamOptions>(0);
  std::vector<std::shared_ptr<Group>> groups;
  for (int count : {1, 3}) {
    auto group = std::make_shared<Group>();
    for (int i = 1; i <= count; ++i) {
      group->AddLight(std::to_string(i), 0, 0, 0);
    }
    groups.push_back(group);
  }
  options->SetGroup(groups[0]);
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    for (int i = 0; i < 5000; ++i) {
      // Each group is made fresh, so the frame builder may hold the last reference to the old one.
      auto group = std::make_shared<Group>(*groups[i % 2]);
      options->SetGroup(group);
    }
    done = true;
  });
  const ProtocolSerializer serializer(options);
  std::vector<uint8_t> buffer;
  int frames = 0;
  while (!done || frames < 100) {
    serializer.Serialize(static_cast<uint8_t>(frames++), &buffer);
    ASSERT_TRUE(buffer.size() == 16 + 9 || buffer.size() == 16 + 27) << buffer.size();
  }
  replacer.join();
}

}  // namespace
}  // namespace huestream

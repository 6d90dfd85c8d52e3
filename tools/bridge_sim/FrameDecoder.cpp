#include "tools/bridge_sim/FrameDecoder.h"

#include <algorithm>
#include <cstring>

namespace bridgesim {
namespace {

constexpr char kHeader[] = "HueStream";
constexpr size_t kHeaderLength = 9;
constexpr size_t kPrologueLength = 16;
constexpr size_t kRecordLength = 9;

uint16_t ReadBigEndian16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

bool LooksLikePlainFrame(std::span<const uint8_t> bytes) {
  return bytes.size() >= kHeaderLength && std::memcmp(bytes.data(), kHeader, kHeaderLength) == 0;
}

FrameCheck DecodeFrame(std::span<const uint8_t> bytes, std::span<const uint16_t> knownLights) {
  FrameCheck check;
  if (bytes.size() < kPrologueLength) {
    check.error = "frame of " + std::to_string(bytes.size()) + " bytes is shorter than its header";
    return check;
  }
  if (!LooksLikePlainFrame(bytes)) {
    check.error = "frame does not start with HueStream";
    return check;
  }
  if (bytes[9] != 0x01 || bytes[10] != 0x00) {
    check.error = "unsupported version " + std::to_string(bytes[9]) + "." + std::to_string(bytes[10]);
    return check;
  }
  if (bytes[12] != 0 || bytes[13] != 0 || bytes[15] != 0) {
    check.error = "reserved header bytes are not zero";
    return check;
  }
  if (bytes[14] > 1) {
    check.error = "unknown colour space " + std::to_string(bytes[14]);
    return check;
  }
  const size_t body = bytes.size() - kPrologueLength;
  if (body % kRecordLength != 0) {
    check.error = "light records of " + std::to_string(body) + " bytes are not a multiple of 9";
    return check;
  }
  DecodedFrame frame;
  frame.sequence = bytes[11];
  frame.colourSpace = bytes[14];
  for (size_t at = kPrologueLength; at < bytes.size(); at += kRecordLength) {
    if (bytes[at] != 0x00) {
      check.error = "record at byte " + std::to_string(at) + " has device type " + std::to_string(bytes[at]);
      return check;
    }
    LightColour light;
    light.lightId = ReadBigEndian16(bytes, at + 1);
    light.red = ReadBigEndian16(bytes, at + 3);
    light.green = ReadBigEndian16(bytes, at + 5);
    light.blue = ReadBigEndian16(bytes, at + 7);
    if (!knownLights.empty() && std::find(knownLights.begin(), knownLights.end(), light.lightId) == knownLights.end()) {
      check.error = "light " + std::to_string(light.lightId) + " is not in the streamed group";
      return check;
    }
    for (const LightColour& earlier : frame.lights) {
      if (earlier.lightId == light.lightId) {
        check.error = "light " + std::to_string(light.lightId) + " appears twice";
        return check;
      }
    }
    frame.lights.push_back(light);
  }
  check.frame = std::move(frame);
  return check;
}

}  // namespace bridgesim

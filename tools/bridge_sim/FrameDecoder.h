#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bridgesim {

struct LightColour {
  uint16_t lightId = 0;
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

// One frame of the entertainment stream as the bridge understood it.
struct DecodedFrame {
  uint8_t sequence = 0;
  uint8_t colourSpace = 0;
  std::vector<LightColour> lights;
};

struct FrameCheck {
  std::optional<DecodedFrame> frame;  // set when the frame is well formed
  std::string error;                  // why it was refused otherwise
};

// Checks the layout of a frame (header "HueStream", version 1.0, reserved bytes, colour space 0 or 1,
// records of 9 bytes each for a light) and decodes it. `knownLights`, when not empty, are the ids of the
// streamed group: a record for any other light, or the same light twice, makes the frame malformed.
[[nodiscard]] FrameCheck DecodeFrame(std::span<const uint8_t> bytes, std::span<const uint16_t> knownLights);

// True when the datagram starts as a plain (unencrypted) frame does.
[[nodiscard]] bool LooksLikePlainFrame(std::span<const uint8_t> bytes);

}  // namespace bridgesim

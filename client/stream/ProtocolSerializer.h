#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "client/stream/StreamOptions.h"

namespace huestream {

// Builds the frame message of the entertainment streaming protocol (version 1.0): a 16-byte
// header, then 9 bytes per light of the options' group, in group order:
//   0  "HueStream"   9  major 0x01   10  minor 0x00   11  sequence number   12  0x00 0x00
//   14  colour space (low byte)   15  0x00
//   per light: type 0x00, id, red, green, blue: 16-bit values, high byte first.
// Colours are clamped to 0..1 and scaled to 0..65535, cut toward zero; a channel that is not a
// number is sent as 0. A light whose id is not a decimal number within 32 bits is left out and
// the frame still goes out.
//
// Threads: reads the options, the group and the lights only; call it on the render thread after
// the mixer has rendered.
class ProtocolSerializer {
 public:
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kLightSize = 9;
  static constexpr std::array<uint8_t, 9> kProtocolName = {'H', 'u', 'e', 'S', 't', 'r', 'e', 'a', 'm'};

  explicit ProtocolSerializer(std::shared_ptr<StreamOptions> options);
  virtual ~ProtocolSerializer() = default;

  std::vector<uint8_t> Serialize(uint8_t sequenceNumber) const;
  // The same into a buffer that the caller keeps from frame to frame: it allocates only when
  // the buffer has never been this large.
  void Serialize(uint8_t sequenceNumber, std::vector<uint8_t>* message) const;

  // The light id as the message carries it (the low 16 bits of the decimal number, read as a
  // standard decimal text-to-unsigned conversion does), or nothing when it cannot be encoded.
  static std::optional<uint16_t> EncodeLightId(std::string_view id);
  // A colour channel limited to 0..1 and scaled to 0..65535, cut toward zero; not a number: 0.
  static uint16_t EncodeChannel(double value);

 private:
  std::shared_ptr<StreamOptions> options_;
};

}  // namespace huestream

#include "client/stream/ProtocolSerializer.h"

#include <utility>

namespace huestream {

namespace {

void PutUint16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value & 0xFF);
}

bool IsConversionBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

ProtocolSerializer::ProtocolSerializer(std::shared_ptr<StreamOptions> options) : options_(std::move(options)) {}

std::optional<uint16_t> ProtocolSerializer::EncodeLightId(std::string_view id) {
  size_t i = 0;
  while (i < id.size() && IsConversionBlank(id[i])) {
    ++i;
  }
  bool negative = false;
  if (i < id.size() && (id[i] == '+' || id[i] == '-')) {
    negative = id[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<uint64_t>(id[i] - '0');
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  // A minus sign negates in unsigned arithmetic, as the standard conversion does.
  const uint32_t number = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return static_cast<uint16_t>(number & 0xFFFF);
}

uint16_t ProtocolSerializer::EncodeChannel(double value) {
  if (value >= 1.0) {
    return 0xFFFF;
  }
  if (value > 0.0) {
    return static_cast<uint16_t>(value * 65535.0);
  }
  return 0;  // zero, below zero, or not a number
}

std::vector<uint8_t> ProtocolSerializer::Serialize(uint8_t sequenceNumber) const {
  std::vector<uint8_t> message;
  Serialize(sequenceNumber, &message);
  return message;
}

void ProtocolSerializer::Serialize(uint8_t sequenceNumber, std::vector<uint8_t>* message) const {
  const std::shared_ptr<Group> group = options_ ? options_->GetGroup() : nullptr;
  const LightList* lights = group && group->GetLights() ? group->GetLights().get() : nullptr;
  const size_t lightCount = lights != nullptr ? lights->size() : 0;

  message->resize(kHeaderSize + kLightSize * lightCount);
  uint8_t* out = message->data();
  for (size_t i = 0; i < kProtocolName.size(); ++i) {
    out[i] = kProtocolName[i];
  }
  out[9] = 0x01;
  out[10] = 0x00;
  out[11] = sequenceNumber;
  out[12] = 0x00;
  out[13] = 0x00;
  out[14] = static_cast<uint8_t>(options_ ? options_->GetColorSpace() & 0xFF : 0);
  out[15] = 0x00;

  size_t length = kHeaderSize;
  for (size_t i = 0; i < lightCount; ++i) {
    const Light* light = (*lights)[i].get();
    if (light == nullptr) {
      continue;
    }
    const auto id = EncodeLightId(light->GetId());
    if (!id) {
      continue;
    }
    // EncodeChannel clamps as it converts, so the light's colour is read as it is.
    const Color& color = light->GetColor();
    uint8_t* record = out + length;
    record[0] = 0x00;
    PutUint16(record + 1, *id);
    PutUint16(record + 3, EncodeChannel(color.GetR()));
    PutUint16(record + 5, EncodeChannel(color.GetG()));
    PutUint16(record + 7, EncodeChannel(color.GetB()));
    length += kLightSize;
  }
  message->resize(length);
}

}  // namespace huestream

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "client/stream/Effect.h"

namespace huestream {

// Holds one colour per light id, set from outside; a light without one gets the all-zero colour,
// which leaves its mixed colour as it is.
//
// Threads: call SetColor under the mixer's lock, as the mixer reads the colours under it.
class ManualEffect : public Effect {
 public:
  using Effect::Deserialize;
  using Effect::Serialize;

  ManualEffect(std::string name, uint32_t layer);

  // Stores a copy of the colour, opacity included, replacing an earlier one for the same id.
  void SetColor(const std::string& lightId, const Color& color);

  void Render() override;
  Color GetColor(const std::shared_ptr<Light>& light) override;
  std::string GetTypeName() const override { return "huestream.ManualEffect"; }

 private:
  // Looked up once per light and frame: hashed rather than ordered.
  std::unordered_map<std::string, Color> colors_;
};

}  // namespace huestream

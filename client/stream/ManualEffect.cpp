#include "client/stream/ManualEffect.h"

#include <utility>

namespace huestream {

ManualEffect::ManualEffect(std::string name, uint32_t layer) : Effect(std::move(name), layer) {}

void ManualEffect::SetColor(const std::string& lightId, const Color& color) {
  colors_.insert_or_assign(lightId, Color(color.GetR(), color.GetG(), color.GetB(), color.GetAlpha()));
}

void ManualEffect::Render() {}

Color ManualEffect::GetColor(const std::shared_ptr<Light>& light) {
  if (light) {
    const auto found = colors_.find(light->GetId());
    if (found != colors_.end()) {
      return found->second;
    }
  }
  return Color(0.0, 0.0, 0.0, 0.0);
}

}  // namespace huestream

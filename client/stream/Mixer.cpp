#include "client/stream/Mixer.h"

#include <algorithm>
#include <utility>

namespace huestream {

Mixer::Mixer(const std::shared_ptr<AppSettings>& appSettings)
    : effects_(std::make_shared<EffectList>()),
      group_(std::make_shared<Group>()),
      retainColor_(appSettings && appSettings->GetLightsRetainColor()) {}

void Mixer::AddEffect(std::shared_ptr<Effect> effect) {
  if (!effect) {
    return;
  }
  effect->UpdateGroup(group_);
  const uint32_t layer = effect->GetLayer();
  const auto position = std::find_if(effects_->begin(), effects_->end(),
                                     [layer](const auto& other) { return other->GetLayer() > layer; });
  effects_->insert(position, std::move(effect));
}

void Mixer::AddEffects(const EffectListPtr& effects) {
  if (!effects) {
    return;
  }
  for (const auto& effect : *effects) {
    AddEffect(effect);
  }
}

std::shared_ptr<Group> Mixer::GetGroup() { return group_; }

void Mixer::Render() {
  EffectList& effects = *effects_;
  std::erase_if(effects, [](const auto& effect) { return !effect || effect->IsFinished(); });
  for (const auto& effect : effects) {
    if (effect->IsEnabled()) {
      effect->Render();
    }
  }
  const LightListPtr& lights = group_->GetLights();
  if (!lights) {
    return;
  }
  for (const auto& light : *lights) {
    if (!light) {
      continue;
    }
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    if (retainColor_) {
      const Color& current = light->GetColor();
      red = current.GetR();
      green = current.GetG();
      blue = current.GetB();
    }
    for (const auto& effect : effects) {
      if (!effect->IsEnabled()) {
        continue;
      }
      const Color color = effect->GetColor(light);
      const double alpha = color.GetAlpha();
      red = (1.0 - alpha) * red + alpha * color.GetR();
      green = (1.0 - alpha) * green + alpha * color.GetG();
      blue = (1.0 - alpha) * blue + alpha * color.GetB();
    }
    light->SetColor(Color(red, green, blue, 1.0));
  }
}

void Mixer::SetGroup(std::shared_ptr<Group> group) {
  if (!group) {
    return;
  }
  group_ = std::move(group);
  for (const auto& effect : *effects_) {
    effect->UpdateGroup(group_);
  }
}

std::shared_ptr<Effect> Mixer::GetEffectByName(const std::string& name) {
  for (const auto& effect : *effects_) {
    if (effect->GetName() == name) {
      return effect;
    }
  }
  return nullptr;
}

void Mixer::Lock() { mutex_.lock(); }

void Mixer::Unlock() { mutex_.unlock(); }

}  // namespace huestream

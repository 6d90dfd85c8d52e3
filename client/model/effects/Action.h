#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/stream/Effect.h"

namespace huestream {

// One step of a light script. This build ships no animated effects, so an action contributes
// nothing to the lights: its colour is fully transparent. It exists so that a stored script reads
// back whole and can be handed to the mixer.
class Action : public Effect {
 public:
  using Effect::Deserialize;
  using Effect::Serialize;

  Action();
  Action(std::string name, uint32_t layer);

  void Render() override;
  Color GetColor(const std::shared_ptr<Light>& light) override;
  std::string GetTypeName() const override { return "huestream.Action"; }
};

using ActionList = std::vector<std::shared_ptr<Action>>;
using ActionListPtr = std::shared_ptr<ActionList>;

}  // namespace huestream

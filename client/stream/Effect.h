#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/model/Color.h"
#include "client/model/Group.h"
#include "client/model/Light.h"
#include "client/model/Serializable.h"

namespace huestream {

// Anything that the mixer blends into the lights' colours. The mixer keeps effects in ascending
// layer order; a new effect is disabled until Enable.
//
// Threads: no operation takes a lock. An effect in a mixer is touched only under the mixer's lock.
class Effect : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  enum class State : int32_t { Finished = 0, Enabled = 1, Disabled = 2 };

  Effect(std::string name, uint32_t layer);

  // Tells the effect which group it now plays on.
  virtual void UpdateGroup(std::shared_ptr<Group> group);
  // Advances the effect by one frame.
  virtual void Render() = 0;
  // The effect's colour for the light; its opacity is the weight with which it lies over the
  // layers below.
  virtual Color GetColor(const std::shared_ptr<Light>& light) = 0;
  virtual void Enable();
  virtual void Disable();
  virtual bool IsEnabled() const;

  // A finished effect leaves the mixer at its next render.
  void Finish() { state_ = State::Finished; }
  bool IsFinished() const { return state_ == State::Finished; }
  const std::string& GetName() const { return name_; }
  uint32_t GetLayer() const { return layer_; }
  void SetLayer(uint32_t layer) { layer_ = layer; }

  // Writes "Name"; the layer and the state are not written.
  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;

 private:
  std::string name_;
  uint32_t layer_;
  State state_ = State::Disabled;
};

using EffectList = std::vector<std::shared_ptr<Effect>>;
using EffectListPtr = std::shared_ptr<EffectList>;

}  // namespace huestream

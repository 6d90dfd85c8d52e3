#include "client/stream/Effect.h"

#include <utility>

namespace huestream {

Effect::Effect(std::string name, uint32_t layer) : name_(std::move(name)), layer_(layer) {}

void Effect::UpdateGroup(std::shared_ptr<Group> /*group*/) {}

void Effect::Enable() { state_ = State::Enabled; }

void Effect::Disable() { state_ = State::Disabled; }

bool Effect::IsEnabled() const { return state_ == State::Enabled; }

void Effect::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Name", name_);
}

void Effect::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "Name", &name_, "");
}

}  // namespace huestream

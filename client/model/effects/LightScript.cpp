#include "client/model/effects/LightScript.h"

#include <utility>

namespace huestream {

LightScript::LightScript() : LightScript("") {}

LightScript::LightScript(std::string name) : name_(std::move(name)), actions_(std::make_shared<ActionList>()) {}

void LightScript::AddAction(std::shared_ptr<Action> action) {
  if (action) {
    actions_->push_back(std::move(action));
  }
}

void LightScript::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Name", name_);
  SerializeList(node, "Actions", actions_);
}

void LightScript::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "Name", &name_, "");
  DeserializeList(node, "Actions", &actions_);
}

}  // namespace huestream

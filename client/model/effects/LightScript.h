#pragma once

#include <string>

#include "client/model/Serializable.h"
#include "client/model/effects/Action.h"

namespace huestream {

// A named list of actions that an application hands to the mixer in one go.
class LightScript : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  LightScript();
  explicit LightScript(std::string name);

  const std::string& GetName() const { return name_; }
  const ActionListPtr& GetActions() const { return actions_; }
  void AddAction(std::shared_ptr<Action> action);

  // Writes "Name" and "Actions".
  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.LightScript"; }

 private:
  std::string name_;
  ActionListPtr actions_;
};

}  // namespace huestream

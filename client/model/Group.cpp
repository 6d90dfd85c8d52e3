#include "client/model/Group.h"

#include "client/model/CloneList.h"

namespace huestream {

namespace {

double LimitCoordinate(double value) {
  if (value > 1.0) return 1.0;
  if (value < -1.0) return -1.0;
  return value;
}

}  // namespace

Group::Group() : lights_(std::make_shared<LightList>()), scenes_(std::make_shared<SceneList>()) {}

std::unique_ptr<Group> Group::Clone() const {
  auto clone = std::make_unique<Group>(*this);
  clone->lights_ = CloneLightList(lights_);
  return clone;
}

void Group::AddLight(const std::string& id, double x, double y, double z, const std::string& name,
                     const std::string& model, bool reachable) {
  if (!lights_) {
    lights_ = std::make_shared<LightList>();
  }
  const Location position(LimitCoordinate(x), LimitCoordinate(y), LimitCoordinate(z));
  for (const auto& light : *lights_) {
    if (light && light->GetId() == id) {
      light->SetPosition(position);
      light->SetName(name);
      light->SetModel(model);
      light->SetReachable(reachable);
      return;
    }
  }
  lights_->push_back(std::make_shared<Light>(id, position, name, model, reachable));
}

void Group::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Id", id_);
  SerializeValue(node, "Name", name_);
  const auto index = static_cast<size_t>(classType_);
  const std::string_view className = index < GroupClassNames.size() ? GroupClassNames[index] : GroupClassNames[2];
  SerializeValue(node, "ClassType", std::string(className));
  SerializeList(node, "Lights", lights_);
  SerializeList(node, "Scenes", scenes_);
}

void Group::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "Id", &id_, "");
  DeserializeValue(node, "Name", &name_, "");
  std::string className;
  DeserializeValue(node, "ClassType", &className, "other");
  classType_ = GroupClass::Other;
  for (size_t i = 0; i < GroupClassNames.size(); ++i) {
    if (GroupClassNames[i] == className) {
      classType_ = static_cast<GroupClass>(i);
      break;
    }
  }
  DeserializeList(node, "Lights", &lights_);
  DeserializeList(node, "Scenes", &scenes_);
}

GroupListPtr CloneGroupList(const GroupListPtr& groups) { return CloneList(groups); }

}  // namespace huestream

/*
 * Maintains a group's lights and maps the group to and from JSON. Lights are matched by id:
 * placing a known id updates that light, and an unknown id appends one. The stored form holds id,
 * name, class, lights and scenes, but not the proxy node.
 */
#include "client/model/Group.h"

#include <string_view>
#include <unordered_map>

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
  // The member-wise copy shares both lists; the lights get their own copies here, while the scenes
  // stay shared.
  clone->lights_ = CloneLightList(lights_);
  return clone;
}

void Group::AddLight(const std::string& id, double x, double y, double z, const std::string& name,
                     const std::string& model, bool reachable) {
  AddLights({LightPlacement{id, x, y, z, name, model, reachable}});
}

void Group::AddLights(const std::vector<LightPlacement>& placements) {
  if (!lights_) {
    lights_ = std::make_shared<LightList>();
  }
  // The first light of each id, as a search from the front finds it. The keys view the lights' own ids,
  // which stay where they are while the list grows.
  std::unordered_map<std::string_view, Light*> byId;
  byId.reserve(lights_->size() + placements.size());
  for (const auto& light : *lights_) {
    if (light) {
      // emplace keeps an existing entry, which is what makes the first of several lights with one
      // id win.
      byId.emplace(light->GetId(), light.get());
    }
  }
  for (const LightPlacement& placed : placements) {
    const Location position(LimitCoordinate(placed.x), LimitCoordinate(placed.y), LimitCoordinate(placed.z));
    if (const auto found = byId.find(placed.id); found != byId.end()) {
      // Changed in place, so the light keeps its spot in the list and other holders of the pointer
      // see the new values.
      Light& light = *found->second;
      light.SetPosition(position);
      light.SetName(placed.name);
      light.SetModel(placed.model);
      light.SetReachable(placed.reachable);
      continue;
    }
    const auto& added = lights_->emplace_back(
        std::make_shared<Light>(placed.id, position, placed.name, placed.model, placed.reachable));
    // Registers the new light so that a repeated id in the same call updates it: placing "1", "2",
    // "1" into an empty group gives two lights, the first with the values of the third placement.
    byId.emplace(added->GetId(), added.get());
  }
}

void Group::SetProxyNode(const GroupProxyNode& proxyNode) {
  proxyNode_ = GroupProxyNode{StoredText(proxyNode.Uri), StoredText(proxyNode.Mode), StoredText(proxyNode.Name),
                              StoredText(proxyNode.Model), proxyNode.IsReachable};
}

void Group::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Id", id_);
  SerializeValue(node, "Name", name_);
  const auto index = static_cast<size_t>(classType_);
  // A class value outside the name table is written under the name at index 2 instead of reading
  // past the end.
  const std::string_view className = index < GroupClassNames.size() ? GroupClassNames[index] : GroupClassNames[2];
  SerializeValue(node, "ClassType", std::string(className));
  SerializeList(node, "Lights", lights_);
  SerializeList(node, "Scenes", scenes_);
}

void Group::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "Id", &id_, "");
  id_ = StoredText(id_);
  DeserializeValue(node, "Name", &name_, "");
  name_ = StoredText(name_);
  std::string className;
  DeserializeValue(node, "ClassType", &className, "other");
  // Set before the search, so an unknown name ends as Other.
  classType_ = GroupClass::Other;
  for (size_t i = 0; i < GroupClassNames.size(); ++i) {
    if (GroupClassNames[i] == className) {
      // The index in the name table becomes the enum value, so the table must keep the order of
      // GroupClass.
      classType_ = static_cast<GroupClass>(i);
      break;
    }
  }
  DeserializeList(node, "Lights", &lights_, kMaxStoredGroupLights);
  DeserializeList(node, "Scenes", &scenes_, kMaxStoredScenes);
}

GroupListPtr CloneGroupList(const GroupListPtr& groups) { return CloneList(groups); }

}  // namespace huestream

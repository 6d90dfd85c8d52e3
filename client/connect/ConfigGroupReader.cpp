#include "client/connect/ConfigGroupReader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace huestream {

namespace {

// What the configuration says of one light.
struct LightInfo {
  std::string name;
  std::string model;
  bool reachable = true;
  double brightness = 0.0;
};

const JsonNode* Member(const JsonNode& node, std::string_view key) { return json::Find(node, key); }

// What the group keeps of a text: at most a stored text's length.
std::string Text(const JsonNode& node, std::string_view key) { return StoredMember(node, key); }

LightInfo ReadLight(const JsonNode& light) {
  LightInfo info;
  info.name = Text(light, "name");
  info.model = Text(light, "modelid");
  if (const JsonNode* state = Member(light, "state")) {
    info.reachable = json::GetBool(*state, "reachable", true);
    const bool on = json::GetBool(*state, "on", true);
    if (on) {
      info.brightness = json::GetDouble(*state, "bri", 1.0);
    }
  }
  return info;
}

// What the reply says of its lights, of the owners in its whitelist and of its scenes, each read once, so
// that the groups' look-ups take constant time and a reply is read in time that grows with its size. Where
// an object repeats a key, the first member counts, as a look-up by key finds it; scenes keep the reply's
// order.
class ReplyIndex {
 public:
  explicit ReplyIndex(const JsonNode& root) {
    if (const JsonNode* lights = Member(root, "lights"); lights != nullptr && lights->is_object()) {
      const auto& members = lights->get_ref<const JsonNode::object_t&>();
      lights_.reserve(members.size());
      for (const auto& [id, light] : members) {
        if (!lights_.contains(id)) {
          lights_.emplace(id, ReadLight(light));
        }
      }
    }
    const JsonNode* config = Member(root, "config");
    if (const JsonNode* whitelist = config != nullptr ? Member(*config, "whitelist") : nullptr;
        whitelist != nullptr && whitelist->is_object()) {
      for (const auto& [owner, entry] : whitelist->get_ref<const JsonNode::object_t&>()) {
        if (!ownerNames_.contains(owner)) {
          ownerNames_.emplace(owner, Text(entry, "name"));
        }
      }
    }
    const JsonNode* scenes = Member(root, "scenes");
    hasScenes_ = scenes != nullptr;
    if (scenes != nullptr && scenes->is_object()) {
      for (const auto& [tag, scene] : scenes->get_ref<const JsonNode::object_t&>()) {
        const JsonNode* recycle = Member(scene, "recycle");
        if (recycle == nullptr || json::AsBool(*recycle) || !IsStorableId(tag)) {
          continue;
        }
        const JsonNode* appData = Member(scene, "appdata");
        Scene made(tag, Text(scene, "name"), appData != nullptr ? Text(*appData, "data") : "");
        std::string groupId = made.GetAppDataGroupId();
        scenesByGroup_[std::move(groupId)].push_back(std::move(made));
      }
    }
  }

  // A light that the reply does not list is reachable, without name or model.
  LightInfo Light(const std::string& id) const {
    const auto found = lights_.find(id);
    return found != lights_.end() ? found->second : LightInfo();
  }

  std::string OwnerName(const std::string& owner) const {
    const auto found = ownerNames_.find(owner);
    return found != ownerNames_.end() ? found->second : std::string();
  }

  // A new list of the first scenes whose application data names the group, at most `room` of them, which
  // it lessens by their number; null when the reply has no "scenes" at all. Each group gets scenes of its
  // own.
  SceneListPtr ScenesOf(const std::string& groupId, size_t& room) const {
    if (!hasScenes_) {
      return nullptr;
    }
    auto list = std::make_shared<SceneList>();
    if (const auto found = scenesByGroup_.find(groupId); found != scenesByGroup_.end()) {
      const size_t count = std::min(found->second.size(), room);
      list->reserve(count);
      for (size_t i = 0; i < count; ++i) {
        list->push_back(std::make_shared<Scene>(found->second[i]));
      }
      room -= count;
    }
    return list;
  }

 private:
  // The keys view the reply's own texts, which outlive the index.
  std::unordered_map<std::string_view, LightInfo> lights_;
  std::unordered_map<std::string_view, std::string> ownerNames_;
  bool hasScenes_ = false;
  std::unordered_map<std::string, std::vector<Scene>> scenesByGroup_;
};

// The digits after the first "/lights/" that is followed by at least one digit, or "".
std::string ProxyLightId(const std::string& uri) {
  constexpr std::string_view marker = "/lights/";
  for (size_t at = uri.find(marker); at != std::string::npos; at = uri.find(marker, at + 1)) {
    size_t end = at + marker.size();
    while (end < uri.size() && uri[end] >= '0' && uri[end] <= '9') {
      ++end;
    }
    if (end > at + marker.size()) {
      return uri.substr(at + marker.size(), end - at - marker.size());
    }
  }
  return {};
}

void ReadLocations(const ReplyIndex& index, const JsonNode& groupNode, Group* group) {
  double sum = 0.0;
  int count = 0;
  const JsonNode* locations = Member(groupNode, "locations");
  if (locations != nullptr && locations->is_object()) {
    std::vector<LightPlacement> placements;
    placements.reserve(std::min(locations->size(), kMaxStoredGroupLights));
    for (const auto& [id, value] : locations->items()) {
      if (placements.size() == kMaxStoredGroupLights) {
        break;
      }
      if (!IsStorableId(id)) {
        continue;
      }
      LightInfo info = index.Light(id);
      const JsonNode& position = value;  // clang 14 cannot capture a structured binding
      auto coordinate = [&position](size_t at) {
        return position.is_array() && at < position.size() ? json::AsDouble(position[at]) : 0.0;
      };
      if (info.reachable) {
        sum += info.brightness;
        ++count;
      }
      placements.push_back({id, coordinate(0), coordinate(1), coordinate(2), std::move(info.name),
                            std::move(info.model), info.reachable});
    }
    group->AddLights(placements);
  }
  group->SetBrightnessState((count > 0 ? sum / count : 0.0) / 254.0);
}

void ReadStream(const ReplyIndex& index, const JsonNode& groupNode, const Bridge& bridge, Group* group) {
  const JsonNode* stream = Member(groupNode, "stream");
  if (stream == nullptr) {
    return;
  }
  const JsonNode* active = Member(*stream, "active");
  const JsonNode* owner = Member(*stream, "owner");
  if (active != nullptr && owner != nullptr) {
    group->SetActive(json::AsBool(*active));
    if (group->GetActive()) {
      group->SetOwner(owner->is_string() ? StoredText(owner->get_ref<const std::string&>()) : json::AsText(*owner));
      group->SetOwnerName(index.OwnerName(group->GetOwner()));
    }
  }
  const JsonNode* mode = Member(*stream, "proxymode");
  const JsonNode* node = Member(*stream, "proxynode");
  if (mode != nullptr && node != nullptr) {
    GroupProxyNode proxy;
    proxy.Uri = Text(*stream, "proxynode");
    proxy.Mode = Text(*stream, "proxymode");
    const std::string lightId = ProxyLightId(proxy.Uri);
    if (!lightId.empty()) {
      const LightInfo info = index.Light(lightId);
      proxy.Name = info.name;
      proxy.Model = info.model;
      proxy.IsReachable = info.reachable;
    } else {
      proxy.Name = bridge.GetName();
      proxy.Model = bridge.GetModelId();
      proxy.IsReachable = true;
    }
    group->SetProxyNode(proxy);
  }
}

}  // namespace

void ConfigGroupReader::ReadGroups(const JsonNode& root, Bridge* bridge) {
  auto groups = std::make_shared<GroupList>();
  const ReplyIndex index(root);
  const JsonNode* groupsNode = Member(root, "groups");
  size_t sceneRoom = kMaxStoredScenes;
  if (groupsNode != nullptr && groupsNode->is_object()) {
    for (const auto& [id, groupNode] : groupsNode->items()) {
      if (groups->size() == kMaxStoredGroups) {
        break;
      }
      const JsonNode* type = Member(groupNode, "type");
      if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "Entertainment" ||
          !IsStorableId(id)) {
        continue;
      }
      auto group = std::make_shared<Group>();
      group->SetId(id);
      group->SetName(Text(groupNode, "name"));
      if (const JsonNode* classNode = Member(groupNode, "class")) {
        const std::string text = json::AsText(*classNode);
        group->SetClassType(text == "TV" ? GroupClass::Tv : text == "Free" ? GroupClass::Free : GroupClass::Other);
      }
      ReadLocations(index, groupNode, group.get());
      ReadStream(index, groupNode, *bridge, group.get());
      if (const JsonNode* state = Member(groupNode, "state")) {
        if (const JsonNode* anyOn = Member(*state, "any_on")) {
          group->SetOnState(json::AsBool(*anyOn));
        }
      }
      if (SceneListPtr scenes = index.ScenesOf(group->GetId(), sceneRoom)) {
        group->SetScenes(std::move(scenes));
      }
      groups->push_back(group);
    }
  }
  bridge->SetGroups(groups);
}

}  // namespace huestream

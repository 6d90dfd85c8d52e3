#include "client/connect/ConfigGroupReader.h"

#include <nlohmann/json.hpp>
#include <string_view>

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

std::string Text(const JsonNode& node, std::string_view key) { return json::GetText(node, key, ""); }

LightInfo ReadLight(const JsonNode& root, const std::string& id) {
  LightInfo info;
  const JsonNode* lights = Member(root, "lights");
  const JsonNode* light = lights != nullptr ? Member(*lights, id) : nullptr;
  if (light == nullptr) {
    return info;
  }
  info.name = Text(*light, "name");
  info.model = Text(*light, "modelid");
  if (const JsonNode* state = Member(*light, "state")) {
    info.reachable = json::GetBool(*state, "reachable", true);
    const bool on = json::GetBool(*state, "on", true);
    if (on) {
      info.brightness = json::GetDouble(*state, "bri", 1.0);
    }
  }
  return info;
}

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

std::string WhitelistName(const JsonNode& root, const std::string& owner) {
  const JsonNode* config = Member(root, "config");
  const JsonNode* whitelist = config != nullptr ? Member(*config, "whitelist") : nullptr;
  const JsonNode* entry = whitelist != nullptr ? Member(*whitelist, owner) : nullptr;
  return entry != nullptr ? Text(*entry, "name") : std::string();
}

void ReadLocations(const JsonNode& root, const JsonNode& groupNode, Group* group) {
  double sum = 0.0;
  int count = 0;
  const JsonNode* locations = Member(groupNode, "locations");
  if (locations != nullptr && locations->is_object()) {
    for (const auto& [id, value] : locations->items()) {
      const LightInfo info = ReadLight(root, id);
      const JsonNode& position = value;  // clang 14 cannot capture a structured binding
      auto coordinate = [&position](size_t index) {
        return position.is_array() && index < position.size() ? json::AsDouble(position[index]) : 0.0;
      };
      group->AddLight(id, coordinate(0), coordinate(1), coordinate(2), info.name, info.model, info.reachable);
      if (info.reachable) {
        sum += info.brightness;
        ++count;
      }
    }
  }
  group->SetBrightnessState((count > 0 ? sum / count : 0.0) / 254.0);
}

void ReadStream(const JsonNode& root, const JsonNode& groupNode, const Bridge& bridge, Group* group) {
  const JsonNode* stream = Member(groupNode, "stream");
  if (stream == nullptr) {
    return;
  }
  const JsonNode* active = Member(*stream, "active");
  const JsonNode* owner = Member(*stream, "owner");
  if (active != nullptr && owner != nullptr) {
    group->SetActive(json::AsBool(*active));
    if (group->GetActive()) {
      group->SetOwner(json::AsText(*owner));
      group->SetOwnerName(WhitelistName(root, group->GetOwner()));
    }
  }
  const JsonNode* mode = Member(*stream, "proxymode");
  const JsonNode* node = Member(*stream, "proxynode");
  if (mode != nullptr && node != nullptr) {
    GroupProxyNode proxy;
    proxy.Uri = json::AsText(*node);
    proxy.Mode = json::AsText(*mode);
    const std::string lightId = ProxyLightId(proxy.Uri);
    if (!lightId.empty()) {
      const LightInfo info = ReadLight(root, lightId);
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

void ReadScenes(const JsonNode& root, Group* group) {
  const JsonNode* scenes = Member(root, "scenes");
  if (scenes == nullptr) {
    return;
  }
  auto list = std::make_shared<SceneList>();
  if (scenes->is_object()) {
    for (const auto& [tag, scene] : scenes->items()) {
      const JsonNode* recycle = Member(scene, "recycle");
      if (recycle == nullptr || json::AsBool(*recycle)) {
        continue;
      }
      const JsonNode* appData = Member(scene, "appdata");
      auto made = std::make_shared<Scene>(tag, Text(scene, "name"), appData != nullptr ? Text(*appData, "data") : "");
      if (made->GetAppDataGroupId() == group->GetId()) {
        list->push_back(made);
      }
    }
  }
  group->SetScenes(list);
}

}  // namespace

void ConfigGroupReader::ReadGroups(const JsonNode& root, Bridge* bridge) {
  auto groups = std::make_shared<GroupList>();
  const JsonNode* groupsNode = Member(root, "groups");
  if (groupsNode != nullptr && groupsNode->is_object()) {
    for (const auto& [id, groupNode] : groupsNode->items()) {
      const JsonNode* type = Member(groupNode, "type");
      if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != "Entertainment") {
        continue;
      }
      auto group = std::make_shared<Group>();
      group->SetId(id);
      group->SetName(Text(groupNode, "name"));
      if (const JsonNode* classNode = Member(groupNode, "class")) {
        const std::string text = json::AsText(*classNode);
        group->SetClassType(text == "TV" ? GroupClass::Tv : text == "Free" ? GroupClass::Free : GroupClass::Other);
      }
      ReadLocations(root, groupNode, group.get());
      ReadStream(root, groupNode, *bridge, group.get());
      if (const JsonNode* state = Member(groupNode, "state")) {
        if (const JsonNode* anyOn = Member(*state, "any_on")) {
          group->SetOnState(json::AsBool(*anyOn));
        }
      }
      ReadScenes(root, group.get());
      groups->push_back(group);
    }
  }
  bridge->SetGroups(groups);
}

}  // namespace huestream

#include "tools/bridge_sim/RestApi.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace bridgesim {
namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

Json Success(const std::string& address, const Json& value) {
  Json item;
  item["success"][address] = value;
  return item;
}

Json One(Json item) { return Json::array({std::move(item)}); }

}  // namespace

RestApi::RestApi(BridgeModel& model, RestHooks hooks) : model_(model), hooks_(std::move(hooks)) {}

Json RestApi::Error(int type, const std::string& address, const std::string& description) {
  Json item;
  item["error"] = {{"type", type}, {"address", address}, {"description", description}};
  return item;
}

Json RestApi::Handle(const std::string& method, const std::string& path, const std::string& body, std::string& user) {
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.empty() || parts[0] != "api") {
    return One(Error(4, path, "method, " + method + ", not available for resource, " + path));
  }
  if (parts.size() == 1) {
    if (method == "POST") return Pair(body);
    return One(Error(4, "/", "method, " + method + ", not available for resource, /"));
  }
  if (parts.size() == 2 && parts[1] == "config" && method == "GET") return model_.SmallConfig();

  user = parts[1];
  std::string address;
  for (size_t i = 2; i < parts.size(); ++i) address += "/" + parts[i];
  if (address.empty()) address = "/";
  if (model_.FindUser(user) == nullptr) {
    if (parts.size() == 3 && parts[2] == "config" && method == "GET") return model_.SmallConfig();
    return One(Error(1, address, "unauthorized user"));
  }
  const bool linkButton = hooks_.linkButtonPressed && hooks_.linkButtonPressed();
  if (parts.size() == 2) {
    if (method == "GET") return model_.FullConfig(linkButton);
    return One(Error(4, address, "method, " + method + ", not available for resource, /"));
  }
  const std::string& resource = parts[2];
  if (method == "GET") {
    if (parts.size() == 3) {
      if (resource == "config") return model_.ConfigObject(linkButton);
      if (resource == "lights") return model_.LightsObject();
      if (resource == "groups") return model_.GroupsObject();
      if (resource == "scenes") return model_.ScenesObject();
      if (resource == "capabilities") return model_.Capabilities();
    } else if (parts.size() == 4) {
      if (resource == "lights") {
        if (const Light* light = model_.FindLight(parts[3])) return model_.LightObject(*light);
      } else if (resource == "groups") {
        if (const Group* group = model_.FindGroup(parts[3])) return model_.GroupObject(*group);
      }
    }
    return One(Error(3, address, "resource, " + address + ", not available"));
  }
  if (method == "PUT" && resource == "groups" && (parts.size() == 4 || parts.size() == 5)) {
    Group* group = model_.FindGroup(parts[3]);
    if (group == nullptr) {
      return One(Error(3, "/groups/" + parts[3], "resource, /groups/" + parts[3] + ", not available"));
    }
    if (parts.size() == 4) return PutGroup(*group, user, body);
    if (parts[4] == "action") return PutGroupAction(*group, body);
  }
  return One(Error(4, address, "method, " + method + ", not available for resource, " + address));
}

Json RestApi::Pair(const std::string& body) {
  Json request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return One(Error(2, "", "body contains invalid json"));
  if (!request.contains("devicetype") || !request["devicetype"].is_string()) {
    return One(Error(5, "/", "invalid/missing parameters in body"));
  }
  const bool wantsKey = request.contains("generateclientkey");
  if (wantsKey && VersionBelow(model_.apiVersion, 1, 22, 0)) {
    return One(Error(6, "/generateclientkey", "parameter, generateclientkey, not available"));
  }
  if (!hooks_.linkButtonPressed || !hooks_.linkButtonPressed()) {
    return One(Error(101, "", "link button not pressed"));
  }
  User user;
  user.name = hooks_.newUserName();
  user.clientKey = hooks_.newClientKey();
  user.deviceType = request["devicetype"].get<std::string>();
  model_.users.push_back(user);
  Json success;
  success["username"] = user.name;
  if (wantsKey && request["generateclientkey"] == true) success["clientkey"] = user.clientKey;
  Json item;
  item["success"] = success;
  return One(item);
}

Json RestApi::PutGroup(Group& group, const std::string& user, const std::string& body) {
  const std::string address = "/groups/" + group.id;
  Json request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return One(Error(2, address, "body contains invalid json"));
  Json answer = Json::array();
  for (const auto& [key, value] : request.items()) {
    if (key != "stream") {
      answer.push_back(Error(6, address + "/" + key, "parameter, " + key + ", not available"));
      continue;
    }
    if (group.type != "Entertainment") {
      answer.push_back(Error(6, address + "/stream", "parameter, stream, not available"));
      continue;
    }
    if (!value.is_object() || !value.contains("active") || !value["active"].is_boolean()) {
      answer.push_back(
          Error(7, address + "/stream/active", "invalid value, " + value.dump() + ", for parameter, active"));
      continue;
    }
    const bool active = value["active"].get<bool>();
    const bool ownedByOther = group.streamActive && group.owner != user;
    if (active) {
      const bool noSession = !group.streamActive && model_.ActiveGroupCount() >= model_.streamingTotal;
      if (ownedByOther || noSession) {
        answer.push_back(Error(307, address + "/stream/active", "Cannot claim stream ownership"));
        continue;
      }
      const bool restart = group.streamActive;  // the owner starting again begins a new session
      group.streamActive = true;
      group.owner = user;
      if (restart && hooks_.streamDeactivated) hooks_.streamDeactivated(group.id);
    } else {
      if (ownedByOther && hooks_.heldByOther && hooks_.heldByOther(group.id)) {
        answer.push_back(Error(307, address + "/stream/active", "Cannot claim stream ownership"));
        continue;
      }
      if (group.streamActive) {
        group.streamActive = false;
        group.owner.clear();
        if (hooks_.streamDeactivated) hooks_.streamDeactivated(group.id);
      }
    }
    answer.push_back(Success(address + "/stream/active", active));
  }
  return answer;
}

Json RestApi::PutGroupAction(Group& group, const std::string& body) {
  const std::string address = "/groups/" + group.id + "/action";
  Json request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return One(Error(2, address, "body contains invalid json"));
  Json answer = Json::array();
  auto forEachLight = [&](auto&& change) {
    for (const std::string& lightId : group.lights) {
      if (Light* light = model_.FindLight(lightId)) change(*light);
    }
  };
  for (const auto& item : request.items()) {
    // Named references rather than a structured binding: the lambdas below capture them.
    const std::string& key = item.key();
    const Json& value = item.value();
    const std::string at = address + "/" + key;
    const std::string invalid = "invalid value, " + value.dump() + ", for parameter, " + key;
    if (key == "on") {
      if (!value.is_boolean()) {
        answer.push_back(Error(7, at, invalid));
        continue;
      }
      forEachLight([&](Light& l) { l.on = value.get<bool>(); });
    } else if (key == "bri") {
      if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 254) {
        answer.push_back(Error(7, at, invalid));
        continue;
      }
      forEachLight([&](Light& l) { l.bri = value.get<int>(); });
    } else if (key == "xy") {
      const bool ok = value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number() &&
                      value[0].get<double>() >= 0 && value[0].get<double>() <= 1 && value[1].get<double>() >= 0 &&
                      value[1].get<double>() <= 1;
      if (!ok) {
        answer.push_back(Error(7, at, invalid));
        continue;
      }
      forEachLight([&](Light& l) { l.xy = {value[0].get<double>(), value[1].get<double>()}; });
    } else if (key == "scene") {
      const bool known =
          value.is_string() && std::any_of(model_.scenes.begin(), model_.scenes.end(),
                                           [&](const Scene& s) { return s.id == value.get<std::string>(); });
      if (!known) {
        answer.push_back(Error(7, at, invalid));
        continue;
      }
    } else {
      answer.push_back(Error(6, at, "parameter, " + key + ", not available"));
      continue;
    }
    answer.push_back(Success(at, value));
  }
  return answer;
}

}  // namespace bridgesim

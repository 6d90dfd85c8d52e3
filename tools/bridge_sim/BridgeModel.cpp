/*
 * Holds the state of one simulated bridge and renders it as the JSON of the bridge's REST
 * interface. BuildModel checks the settings and fills the model in a fixed order, because groups
 * fall back on the lights loaded before them. The object methods build fresh JSON from the current
 * state on each call, with FullConfig assembling the sections, while Describe gives the
 * simulator's own view. The Find methods return pointers into the model's vectors, which a later
 * insertion or removal can invalidate.
 */
#include "tools/bridge_sim/BridgeModel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace bridgesim {
namespace {

// True for an empty text, so callers check the length first. Taking unsigned char matters because
// isxdigit is undefined for negative values.
bool IsHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A missing member keeps the default already in `into` and counts as success. Null or a wrong kind
// fails with a message, but JSON numbers still convert: 2.9 read into an int becomes 2.
template <typename T>
bool ReadOptional(const Json& object, const char* key, T& into, std::string& error) {
  if (!object.contains(key)) return true;
  try {
    into = object.at(key).get<T>();
    return true;
  } catch (const Json::exception&) {
    error = std::string("member \"") + key + "\" has the wrong kind";
    return false;
  }
}

// Checks the whole array before writing, so `into` is unchanged on failure.
bool ReadTriple(const Json& value, std::array<double, 3>& into, std::string& error) {
  if (!value.is_array() || value.size() != 3 ||
      !std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_number(); })) {
    error = "a position is an array of three numbers";
    return false;
  }
  for (size_t i = 0; i < 3; ++i) into[i] = value[i].get<double>();
  return true;
}

std::vector<Light> DefaultLights() {
  std::vector<Light> lights(3);
  constexpr std::array<std::array<double, 3>, 3> positions{{{-0.8, 0.8, 0.0}, {0.0, 1.0, 0.0}, {0.8, 0.8, 0.0}}};
  for (size_t i = 0; i < lights.size(); ++i) {
    lights[i].id = std::to_string(i + 1);
    lights[i].name = "Light " + std::to_string(i + 1);
    lights[i].position = positions[i];
  }
  return lights;
}

}  // namespace

// Returns the first match, or null when there is none.
Light* BridgeModel::FindLight(const std::string& lightId) {
  auto it = std::find_if(lights.begin(), lights.end(), [&](const Light& l) { return l.id == lightId; });
  return it == lights.end() ? nullptr : &*it;
}

Group* BridgeModel::FindGroup(const std::string& groupId) {
  auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.id == groupId; });
  return it == groups.end() ? nullptr : &*it;
}

// A forgotten user stays in the list but is not found here, so its name no longer counts as known.
User* BridgeModel::FindUser(const std::string& userName) {
  auto it = std::find_if(users.begin(), users.end(), [&](const User& u) { return u.name == userName && !u.forgotten; });
  return it == users.end() ? nullptr : &*it;
}

// Returns the first active group in list order, even if several stream; ActiveGroupCount() counts
// them all.
Group* BridgeModel::ActiveGroup() {
  auto it = std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.streamActive; });
  return it == groups.end() ? nullptr : &*it;
}

int BridgeModel::ActiveGroupCount() const {
  return static_cast<int>(std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.streamActive; }));
}

// ConfigObject() starts from this object, so a member added here shows up in the full
// configuration too.
Json BridgeModel::SmallConfig() const {
  Json config;
  config["name"] = name;
  config["datastoreversion"] = "131";
  config["swversion"] = swVersion;
  config["apiversion"] = apiVersion;
  config["mac"] = mac;
  // The MAC address is derived from ToldId() as well, in BuildModel, so the two agree.
  config["bridgeid"] = ToldId();
  config["factorynew"] = false;
  config["replacesbridgeid"] = nullptr;
  config["modelid"] = modelId;
  config["starterkitid"] = "";
  return config;
}

Json BridgeModel::ConfigObject(bool linkButton) const {
  Json config = SmallConfig();
  config["zigbeechannel"] = 15;
  config["ipaddress"] = address;
  config["netmask"] = "255.0.0.0";
  config["gateway"] = address;
  config["dhcp"] = false;
  config["linkbutton"] = linkButton;
  config["portalservices"] = false;
  // Starts as an object so that a bridge without users yields {} and not null. The list objects
  // below do the same.
  Json whitelist = Json::object();
  for (const User& user : users) {
    if (user.forgotten) continue;
    whitelist[user.name] = {
        {"last use date", "2026-01-01T00:00:00"}, {"create date", "2026-01-01T00:00:00"}, {"name", user.deviceType}};
  }
  config["whitelist"] = whitelist;
  return config;
}

Json BridgeModel::LightObject(const Light& light) const {
  Json state;
  state["on"] = light.on;
  state["bri"] = light.bri;
  state["xy"] = {light.xy[0], light.xy[1]};
  state["colormode"] = "xy";
  state["mode"] = "homeautomation";
  state["reachable"] = light.reachable;
  Json object;
  object["state"] = state;
  object["type"] = light.type;
  object["name"] = light.name;
  object["modelid"] = light.modelId;
  object["manufacturername"] = "KvHue simulation";
  object["uniqueid"] = mac + "-" + light.id;
  object["capabilities"] = {{"streaming", {{"renderer", true}, {"proxy", true}}}};
  return object;
}

Json BridgeModel::LightsObject() const {
  Json object = Json::object();
  // Keyed by id, so with duplicate ids the last light wins here, while FindLight() returns the
  // first.
  for (const Light& light : lights) object[light.id] = LightObject(light);
  return object;
}

Json BridgeModel::GroupObject(const Group& group) const {
  Json object;
  object["name"] = group.name;
  object["lights"] = group.lights;
  object["type"] = group.type;
  // A group without lights is not "all on". With one light on and one off, all_on is false and
  // any_on true; an id that matches no light counts as off.
  bool allOn = !group.lights.empty();
  bool anyOn = false;
  for (const std::string& lightId : group.lights) {
    auto it = std::find_if(lights.begin(), lights.end(), [&](const Light& l) { return l.id == lightId; });
    const bool on = it != lights.end() && it->on;
    allOn = allOn && on;
    anyOn = anyOn || on;
  }
  object["state"] = {{"all_on", allOn}, {"any_on", anyOn}};
  object["recycle"] = false;
  object["class"] = group.className;
  if (group.type == "Entertainment") {
    Json stream;
    stream["proxymode"] = group.proxyMode;
    // The configured node comes first. Otherwise an empty group uses "/bridge" and others their
    // first light, such as "/lights/1".
    stream["proxynode"] = !group.proxyNode.empty() ? group.proxyNode
                          : group.lights.empty()   ? std::string("/bridge")
                                                   : "/lights/" + group.lights.front();
    stream["active"] = group.streamActive;
    // The owner is null unless the stream is active, whatever group.owner still holds; Describe()
    // reports the stored value.
    stream["owner"] = group.streamActive ? Json(group.owner) : Json(nullptr);
    object["stream"] = stream;
    Json locations = Json::object();
    // Configured locations replace the lights' own positions as a whole; they are not merged. A
    // light missing from them gets no entry. Without them, an id that matches no light is placed
    // at 0, 0, 0.
    if (!group.locations.empty()) {
      for (const auto& [lightId, at] : group.locations) locations[lightId] = {at[0], at[1], at[2]};
    } else {
      for (const std::string& lightId : group.lights) {
        auto it = std::find_if(lights.begin(), lights.end(), [&](const Light& l) { return l.id == lightId; });
        const std::array<double, 3> at = it != lights.end() ? it->position : std::array<double, 3>{};
        locations[lightId] = {at[0], at[1], at[2]};
      }
    }
    object["locations"] = locations;
  }
  // Just "on" follows the lights; the brightness and colour are constants.
  object["action"] = {{"on", anyOn}, {"bri", 254}, {"xy", {0.3127, 0.329}}, {"colormode", "xy"}};
  return object;
}

Json BridgeModel::GroupsObject() const {
  Json object = Json::object();
  for (const Group& group : groups) object[group.id] = GroupObject(group);
  return object;
}

Json BridgeModel::ScenesObject() const {
  Json object = Json::object();
  for (const Scene& scene : scenes) {
    Json s;
    s["name"] = scene.name;
    s["type"] = "GroupScene";
    s["group"] = scene.group;
    s["lights"] = Json::array();
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& group) { return group.id == scene.group; });
    // A scene stores no lights of its own: it lists those its group has now, or an empty array
    // when the group is not found.
    if (g != groups.end()) s["lights"] = g->lights;
    // The first user in the list is named, even if it is marked forgotten.
    s["owner"] = users.empty() ? std::string() : users.front().name;
    if (scene.hasRecycle) s["recycle"] = scene.recycle;
    s["locked"] = false;
    if (scene.hasAppData) s["appdata"] = {{"version", 1}, {"data", scene.appData}};
    s["version"] = 2;
    object[scene.id] = s;
  }
  return object;
}

Json BridgeModel::Capabilities() const {
  Json streaming;
  // Clamped at zero: a total of 1 with two active groups gives 0, not -1.
  streaming["available"] = std::max(0, streamingTotal - ActiveGroupCount());
  streaming["total"] = streamingTotal;
  streaming["channels"] = 20;
  Json caps;
  // The size is cast to int so that the subtraction is signed; three lights leave 60.
  caps["lights"] = {{"available", 63 - static_cast<int>(lights.size())}, {"total", 63}};
  caps["groups"] = {{"available", 64 - static_cast<int>(groups.size())}, {"total", 64}};
  caps["scenes"] = {{"available", 200 - static_cast<int>(scenes.size())}, {"total", 200}};
  caps["streaming"] = streaming;
  return caps;
}

Json BridgeModel::FullConfig(bool linkButton) const {
  Json root;
  root["lights"] = LightsObject();
  root["groups"] = GroupsObject();
  root["config"] = ConfigObject(linkButton);
  // Sections the model doesn't hold are sent as empty objects, so a client still finds each key.
  root["schedules"] = Json::object();
  root["scenes"] = ScenesObject();
  root["rules"] = Json::object();
  root["sensors"] = Json::object();
  root["resourcelinks"] = Json::object();
  root["capabilities"] = Capabilities();
  return root;
}

// Differs from the REST objects: it shows the real id with any claimed id beside it, and lists
// forgotten users, flagged, along with the client keys.
Json BridgeModel::Describe() const {
  Json d;
  d["id"] = id;
  if (!claimedId.empty()) d["claims_id"] = claimedId;
  d["name"] = name;
  d["model_id"] = modelId;
  d["api_version"] = apiVersion;
  d["address"] = address;
  d["streaming_total"] = streamingTotal;
  Json userList = Json::array();
  for (const User& user : users) {
    userList.push_back({{"username", user.name},
                        {"clientkey", user.clientKey},
                        {"name", user.deviceType},
                        {"forgotten", user.forgotten}});
  }
  d["users"] = userList;
  Json groupList = Json::array();
  for (const Group& group : groups) {
    groupList.push_back({{"id", group.id},
                         {"name", group.name},
                         {"type", group.type},
                         {"class", group.className},
                         {"lights", group.lights},
                         {"active", group.streamActive},
                         {"owner", group.owner}});
  }
  d["groups"] = groupList;
  d["lights"] = LightsObject();
  return d;
}

// The caller sets model.id beforehand; it is checked here, not read from the settings. On failure,
// error says why and the model keeps whatever was read up to then. Lists from the settings are
// appended, so the model should start with empty ones.
bool BuildModel(const Json& settings, BridgeModel& model, std::string& error) {
  if (!ReadOptional(settings, "name", model.name, error) || !ReadOptional(settings, "model_id", model.modelId, error) ||
      !ReadOptional(settings, "api_version", model.apiVersion, error) ||
      !ReadOptional(settings, "sw_version", model.swVersion, error) ||
      !ReadOptional(settings, "streaming_total", model.streamingTotal, error)) {
    return false;
  }
  if (model.id.size() != 16 || !IsHex(model.id)) {
    error = "a bridge id is 16 hexadecimal digits";
    return false;
  }
  model.id = Upper(model.id);
  // Testing with contains() first is required: operator[] on a const object is undefined for a
  // missing key.
  if (settings.contains("claims_id")) {
    if (!settings["claims_id"].is_string() || settings["claims_id"].get<std::string>().size() != 16 ||
        !IsHex(settings["claims_id"].get<std::string>())) {
      error = "\"claims_id\" is a bridge id of 16 hexadecimal digits";
      return false;
    }
    model.claimedId = Upper(settings["claims_id"].get<std::string>());
  }
  {
    // The MAC is the first six and last six digits of the told id, without the four in the middle:
    // 001122FFFE334455 becomes 00:11:22:33:44:55. This runs after both ids have been checked,
    // since the slicing relies on 16 digits.
    std::string lower = model.ToldId();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    model.mac.clear();
    const std::string macDigits = lower.substr(0, 6) + lower.substr(10, 6);
    for (size_t i = 0; i < macDigits.size(); i += 2) {
      if (!model.mac.empty()) model.mac += ':';
      model.mac += macDigits.substr(i, 2);
    }
  }

  if (settings.contains("lights")) {
    if (!settings["lights"].is_array()) {
      error = "\"lights\" is an array";
      return false;
    }
    for (const Json& item : settings["lights"]) {
      Light light;
      if (!item.is_object() || !item.contains("id")) {
        error = "every light has an \"id\"";
        return false;
      }
      // An id may be a string or a number; dump() turns 7 into "7", the same id as the string "7".
      // Groups and scenes follow the same rule.
      light.id = item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump();
      // Set before the optional read, which overwrites it only when a name is given.
      light.name = "Light " + light.id;
      if (!ReadOptional(item, "name", light.name, error) || !ReadOptional(item, "model_id", light.modelId, error) ||
          !ReadOptional(item, "type", light.type, error) || !ReadOptional(item, "reachable", light.reachable, error) ||
          !ReadOptional(item, "on", light.on, error) || !ReadOptional(item, "bri", light.bri, error)) {
        return false;
      }
      if (item.contains("position") && !ReadTriple(item["position"], light.position, error)) return false;
      model.lights.push_back(light);
    }
  } else {
    // Used only when "lights" is missing; an empty array gives a bridge without lights.
    model.lights = DefaultLights();
  }

  if (settings.contains("groups")) {
    if (!settings["groups"].is_array()) {
      error = "\"groups\" is an array";
      return false;
    }
    for (const Json& item : settings["groups"]) {
      Group group;
      if (!item.is_object() || !item.contains("id")) {
        error = "every group has an \"id\"";
        return false;
      }
      group.id = item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump();
      group.name = "Group " + group.id;
      if (!ReadOptional(item, "name", group.name, error) || !ReadOptional(item, "type", group.type, error) ||
          !ReadOptional(item, "class", group.className, error) ||
          !ReadOptional(item, "proxy_node", group.proxyNode, error) ||
          !ReadOptional(item, "proxy_mode", group.proxyMode, error)) {
        return false;
      }
      if (item.contains("lights")) {
        if (!item["lights"].is_array()) {
          error = "the lights of a group are an array of ids";
          return false;
        }
        // Ids are not checked against the model's lights; GroupObject() treats an unknown one as
        // off.
        for (const Json& l : item["lights"]) group.lights.push_back(l.is_string() ? l.get<std::string>() : l.dump());
      } else {
        // Without a list the group takes all the lights, so the lights must be loaded by now. An
        // explicit empty array keeps the group empty.
        for (const Light& l : model.lights) group.lights.push_back(l.id);
      }
      if (item.contains("locations")) {
        if (!item["locations"].is_object()) {
          error = "\"locations\" maps light ids to positions";
          return false;
        }
        for (const auto& [lightId, at] : item["locations"].items()) {
          std::array<double, 3> position{};
          if (!ReadTriple(at, position, error)) return false;
          group.locations.emplace_back(lightId, position);
        }
      }
      model.groups.push_back(group);
    }
  } else {
    Group entertainment;
    entertainment.id = "1";
    entertainment.name = "Entertainment area";
    for (const Light& l : model.lights) entertainment.lights.push_back(l.id);
    // The room starts as a copy, so both default groups hold the same lights; the lines below
    // change the rest.
    Group room = entertainment;
    room.id = "2";
    room.name = "Living room";
    room.type = "Room";
    room.className = "Living room";
    model.groups = {entertainment, room};
  }

  if (settings.contains("scenes")) {
    if (!settings["scenes"].is_array()) {
      error = "\"scenes\" is an array";
      return false;
    }
    for (const Json& item : settings["scenes"]) {
      Scene scene;
      if (!item.is_object() || !item.contains("id")) {
        error = "every scene has an \"id\"";
        return false;
      }
      scene.id = item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump();
      // A missing "recycle" keeps the default and is reported, a value replaces it, and null
      // leaves the member out of the scene's JSON. The null case must skip the read below, which
      // would reject it.
      scene.hasRecycle = !item.contains("recycle") || !item["recycle"].is_null();
      scene.hasAppData = item.contains("appdata");
      if (!ReadOptional(item, "name", scene.name, error) || !ReadOptional(item, "group", scene.group, error) ||
          (scene.hasRecycle && !ReadOptional(item, "recycle", scene.recycle, error)) ||
          !ReadOptional(item, "appdata", scene.appData, error)) {
        return false;
      }
      model.scenes.push_back(scene);
    }
  }

  if (settings.contains("users")) {
    if (!settings["users"].is_array()) {
      error = "\"users\" is an array";
      return false;
    }
    for (const Json& item : settings["users"]) {
      User user;
      // Unlike the ids above, a user name must be a string; a number is refused.
      if (!item.is_object() || !item.contains("username") || !item["username"].is_string()) {
        error = "every user has a \"username\"";
        return false;
      }
      user.name = item["username"].get<std::string>();
      if (!ReadOptional(item, "clientkey", user.clientKey, error) ||
          !ReadOptional(item, "name", user.deviceType, error)) {
        return false;
      }
      model.users.push_back(user);
    }
  }
  return true;
}

// Turns 32 hexadecimal digits into 16 bytes, two digits each, so "0aff..." starts with 0x0a, 0xff.
// The check up front means std::stoul sees nothing but valid digits and cannot throw.
std::optional<std::vector<uint8_t>> DecodeClientKey(const std::string& hex) {
  if (hex.size() != 32 || !IsHex(hex)) return std::nullopt;
  std::vector<uint8_t> key;
  for (size_t i = 0; i < hex.size(); i += 2) {
    key.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return key;
}

// Compares numerically, and the first part that differs decides: 1.9.0 is below 1.16.0, although
// as text it would sort after it. An equal version is not below.
bool VersionBelow(const std::string& version, int major, int minor, int build) {
  int a = 0, b = 0, c = 0;
  // A text without three numbers counts as 0.0.0. The reset is needed because "1.20" would already
  // have filled a and b.
  if (std::sscanf(version.c_str(), "%d.%d.%d", &a, &b, &c) != 3) a = b = c = 0;
  if (a != major) return a < major;
  if (b != minor) return b < minor;
  return c < build;
}

}  // namespace bridgesim

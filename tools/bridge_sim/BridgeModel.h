#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bridgesim {

using Json = nlohmann::ordered_json;

struct Light {
  std::string id;  // decimal text
  std::string name;
  std::string modelId = "KVL001";
  std::string type = "Extended color light";
  bool reachable = true;
  bool on = true;
  int bri = 254;
  std::array<double, 2> xy{0.3127, 0.329};
  std::array<double, 3> position{0.0, 0.0, 0.0};
};

struct Group {
  std::string id;
  std::string name;
  std::string type = "Entertainment";
  std::string className = "TV";
  std::vector<std::string> lights;
  std::vector<std::pair<std::string, std::array<double, 3>>> locations;  // empty: taken from the lights
  bool streamActive = false;
  std::string owner;  // user streaming to it while active
  std::string proxyMode = "auto";
  std::string proxyNode;  // empty: "/lights/" + first light
};

struct Scene {
  std::string id;
  std::string name;
  std::string group;
  bool recycle = false;
  bool hasRecycle = true;
  std::string appData;  // "data" of the scene's "appdata"
  bool hasAppData = true;
};

struct User {
  std::string name;       // user name (the whitelist key and the stream identity)
  std::string clientKey;  // 32 hexadecimal digits
  std::string deviceType;
  bool forgotten = false;  // hidden by the "user forgotten" fault
};

// What a bridge knows: its identity, lights, groups, scenes and paired users. Plain data, no I/O.
struct BridgeModel {
  std::string id;  // upper-case hexadecimal, 16 digits
  // The id that it tells (in its configuration, its MAC address and its certificate), as a device
  // that claims to be another bridge does; its own id when empty. The farm knows it by `id`.
  std::string claimedId;
  std::string name = "Simulated bridge";
  std::string modelId = "BSB002";
  std::string apiVersion = "1.24.0";
  std::string swVersion = "1924082050";
  std::string mac;  // of the id that it tells
  std::string address;
  int streamingTotal = 1;
  std::vector<Light> lights;
  std::vector<Group> groups;
  std::vector<Scene> scenes;
  std::vector<User> users;

  [[nodiscard]] Light* FindLight(const std::string& lightId);
  [[nodiscard]] Group* FindGroup(const std::string& groupId);
  [[nodiscard]] User* FindUser(const std::string& userName);  // forgotten users are not found
  [[nodiscard]] Group* ActiveGroup();
  [[nodiscard]] int ActiveGroupCount() const;

  [[nodiscard]] const std::string& ToldId() const { return claimedId.empty() ? id : claimedId; }
  [[nodiscard]] Json SmallConfig() const;
  [[nodiscard]] Json FullConfig(bool linkButton) const;
  [[nodiscard]] Json ConfigObject(bool linkButton) const;
  [[nodiscard]] Json LightsObject() const;
  [[nodiscard]] Json LightObject(const Light& light) const;
  [[nodiscard]] Json GroupsObject() const;
  [[nodiscard]] Json GroupObject(const Group& group) const;
  [[nodiscard]] Json ScenesObject() const;
  [[nodiscard]] Json Capabilities() const;
  [[nodiscard]] Json Describe() const;  // everything, for the control connection
};

// Fills a model from a control request; on a bad request returns false and says why.
[[nodiscard]] bool BuildModel(const Json& settings, BridgeModel& model, std::string& error);

// Decodes 32 hexadecimal digits into 16 key bytes; nullopt for anything else.
[[nodiscard]] std::optional<std::vector<uint8_t>> DecodeClientKey(const std::string& hex);

// Compares dotted versions "1.22.0"; an unparsable text counts as 0.0.0.
[[nodiscard]] bool VersionBelow(const std::string& version, int major, int minor, int build);

}  // namespace bridgesim

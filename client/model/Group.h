#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/model/Light.h"
#include "client/model/Scene.h"
#include "client/model/Serializable.h"
#include "client/model/StoredBounds.h"

namespace huestream {

// The kind of entertainment area.
enum class GroupClass : int32_t { Tv = 0, Free = 1, Other = 2 };

// The JSON text of each class, in class order.
constexpr std::array<std::string_view, 3> GroupClassNames = {"tv", "free", "other"};

// One light for Group::AddLights: its id, position and what the bridge says of it.
struct LightPlacement {
  std::string id;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::string name;
  std::string model;
  bool reachable = true;
};

// The light or bridge that relays a group's stream.
struct GroupProxyNode {
  std::string Uri;
  std::string Mode;
  std::string Name;
  std::string Model;
  bool IsReachable = true;
};

// An entertainment group of a bridge: the lights that one stream drives, and the scenes stored
// for it.
//
// Threads: the group has no lock. The connection procedure fills groups on its own thread and
// hands finished ones to the mixer and the stream, after which the render thread reads the light
// list and the lights' ids and colours (see Light). Once a group is shared that way its light
// list must not be replaced or refilled: a change of lights comes as a new group. The other
// members are not read by the render thread.
class Group : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Group();
  // A copy shares the light list and the scene list with the group it was made from.
  Group(const Group& other) = default;
  Group& operator=(const Group& other) = default;

  // A copy whose lights are clones, so they can change without touching this group's; the scene
  // list stays shared.
  std::unique_ptr<Group> Clone() const;

  // Adds a light at the end, or, when a light of that id is already there, gives it the new
  // position, name, model and reachable flag (its colour stays). Coordinates are limited to -1..1.
  void AddLight(const std::string& id, double x, double y, double z, const std::string& name = "",
                const std::string& model = "", bool reachable = true);
  // AddLight for each placement in turn, with the same result, in time that grows with the count of
  // lights rather than with its square.
  void AddLights(const std::vector<LightPlacement>& placements);

  const std::string& GetId() const { return id_; }
  // Each text is kept within kMaxStoredTextBytes.
  void SetId(const std::string& id) { id_ = StoredText(id); }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = StoredText(name); }
  GroupClass GetClassType() const { return classType_; }
  void SetClassType(GroupClass classType) { classType_ = classType; }
  const LightListPtr& GetLights() const { return lights_; }
  bool GetActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  const std::string& GetOwner() const { return owner_; }
  void SetOwner(const std::string& owner) { owner_ = StoredText(owner); }
  const std::string& GetOwnerName() const { return ownerName_; }
  void SetOwnerName(const std::string& ownerName) { ownerName_ = StoredText(ownerName); }
  const GroupProxyNode& GetProxyNode() const { return proxyNode_; }
  void SetProxyNode(const GroupProxyNode& proxyNode);
  const SceneListPtr& GetScenes() const { return scenes_; }
  void SetScenes(SceneListPtr scenes) { scenes_ = std::move(scenes); }
  bool GetOnState() const { return onState_; }
  void SetOnState(bool onState) { onState_ = onState; }
  double GetBrightnessState() const { return brightnessState_; }
  void SetBrightnessState(double brightnessState) { brightnessState_ = brightnessState; }

  // Writes "Id", "Name", "ClassType", "Lights", "Scenes"; the state that comes from the bridge's
  // configuration each time (active, owner, proxy node, on and brightness) is not written.
  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Group"; }

 private:
  std::string id_;
  std::string name_;
  GroupClass classType_ = GroupClass::Other;
  LightListPtr lights_;
  bool active_ = false;
  std::string owner_;
  std::string ownerName_;
  GroupProxyNode proxyNode_;
  SceneListPtr scenes_;
  bool onState_ = true;
  double brightnessState_ = 1.0;
};

using GroupList = std::vector<std::shared_ptr<Group>>;
using GroupListPtr = std::shared_ptr<GroupList>;

// A new list with a clone of each group, in order; an empty pointer gives an empty list.
GroupListPtr CloneGroupList(const GroupListPtr& groups);

}  // namespace huestream

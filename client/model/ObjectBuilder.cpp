#include "client/model/ObjectBuilder.h"

#include <array>
#include <string_view>
#include <utility>

#include "client/config/BridgeSettings.h"
#include "client/model/Bridge.h"
#include "client/model/Color.h"
#include "client/model/Group.h"
#include "client/model/Light.h"
#include "client/model/Location.h"
#include "client/model/Scene.h"
#include "client/model/effects/Action.h"
#include "client/model/effects/LightScript.h"

namespace huestream {

namespace {

using Maker = std::shared_ptr<Serializable> (*)(const std::shared_ptr<BridgeSettings>&);

struct Registration {
  std::string_view typeName;
  Maker make;
};

template <typename T>
std::shared_ptr<Serializable> Make(const std::shared_ptr<BridgeSettings>& /*settings*/) {
  return std::make_shared<T>();
}

std::shared_ptr<Serializable> MakeBridge(const std::shared_ptr<BridgeSettings>& settings) {
  return std::make_shared<Bridge>(settings);
}

// The classes that can be made by name. The animated effects of the effects library are not part
// of this build; their names make no object.
constexpr std::array<Registration, 8> kRegistrations = {{
    {"huestream.LightScript", &Make<LightScript>},
    {"huestream.Light", &Make<Light>},
    {"huestream.Color", &Make<Color>},
    {"huestream.Location", &Make<Location>},
    {"huestream.Bridge", &MakeBridge},
    {"huestream.Group", &Make<Group>},
    {"huestream.Action", &Make<Action>},
    {"huestream.Scene", &Make<Scene>},
}};

}  // namespace

ObjectBuilder::ObjectBuilder(std::shared_ptr<BridgeSettings> bridgeSettings)
    : bridgeSettings_(std::move(bridgeSettings)) {}

std::shared_ptr<Serializable> ObjectBuilder::Create(const std::string& typeName) {
  for (const Registration& registration : kRegistrations) {
    if (registration.typeName == typeName) {
      return registration.make(bridgeSettings_);
    }
  }
  return nullptr;
}

std::shared_ptr<Serializable> ObjectBuilderBase::CreateFromNode(const JsonNode* node) {
  const JsonNode* type = node != nullptr ? json::Find(*node, "type") : nullptr;
  return type != nullptr ? Create(json::AsText(*type)) : nullptr;
}

}  // namespace huestream

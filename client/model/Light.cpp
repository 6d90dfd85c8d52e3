#include "client/model/Light.h"

#include <utility>

#include "client/model/CloneList.h"

namespace huestream {

Light::Light(std::string id, Location position, std::string name, std::string model, bool reachable)
    : id_(StoredText(id)),
      name_(StoredText(name)),
      model_(StoredText(model)),
      position_(position),
      reachable_(reachable) {}

void Light::SetColor(const Color& color) {
  color_.SetR(color.GetR());
  color_.SetG(color.GetG());
  color_.SetB(color.GetB());
  color_.SetAlpha(color.GetAlpha());
}

void Light::SetPosition(const Location& position) {
  position_ = Location(position.GetX(), position.GetY(), position.GetZ());
}

std::unique_ptr<Light> Light::Clone() const {
  auto clone = std::make_unique<Light>();
  clone->id_ = id_;
  clone->name_ = name_;
  clone->model_ = model_;
  clone->SetColor(color_);
  clone->SetPosition(position_);
  clone->reachable_ = reachable_;
  return clone;
}

void Light::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Id", id_);
  SerializeValue(node, "Name", name_);
  SerializeValue(node, "Model", model_);
  SerializeAttribute(node, "Color", color_);
  SerializeAttribute(node, "Position", position_);
}

void Light::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  for (auto [key, value] : {std::pair{"Id", &id_}, std::pair{"Name", &name_}, std::pair{"Model", &model_}}) {
    DeserializeValue(node, key, value, "");
    *value = StoredText(*value);
  }
  DeserializeAttribute(node, "Color", &color_);
  DeserializeAttribute(node, "Position", &position_);
}

LightListPtr CloneLightList(const LightListPtr& lights) { return CloneList(lights); }

}  // namespace huestream

#include "client/model/Location.h"

namespace huestream {

void Location::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "X", x_);
  SerializeValue(node, "Y", y_);
  SerializeValue(node, "Z", z_);
}

void Location::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "X", &x_, 0.0);
  DeserializeValue(node, "Y", &y_, 0.0);
  DeserializeValue(node, "Z", &z_, 0.0);
}

}  // namespace huestream

#pragma once

#include <memory>
#include <string>

#include "client/model/Json.h"

namespace huestream {

class BridgeSettings;
class Serializable;

// Makes an object of a registered class from its type name.
class ObjectBuilderBase {
 public:
  virtual ~ObjectBuilderBase() = default;
  // A new object with its defaults, or an empty pointer when the name is not registered.
  virtual std::shared_ptr<Serializable> Create(const std::string& typeName) = 0;
  // Create with the text of the node's "type"; empty when the node has none.
  std::shared_ptr<Serializable> CreateFromNode(const JsonNode* node);
};

// Knows the model classes and the effects that a light script is made of. Every bridge that it
// makes carries the builder's bridge settings (which may be empty).
class ObjectBuilder : public ObjectBuilderBase {
 public:
  explicit ObjectBuilder(std::shared_ptr<BridgeSettings> bridgeSettings);

  std::shared_ptr<Serializable> Create(const std::string& typeName) override;

 private:
  std::shared_ptr<BridgeSettings> bridgeSettings_;
};

}  // namespace huestream

#include "client/model/Serializable.h"

#include <mutex>
#include <utility>

#include "client/model/ObjectBuilder.h"

namespace huestream {

namespace {

// Guards GlobalObjectBuilder; initialised before any of the library's code runs.
std::mutex g_objectBuilderMutex;

// A missing node reads like one without keys.
const JsonNode& Readable(const JsonNode* node) {
  static const JsonNode kNothing;
  return node != nullptr ? *node : kNothing;
}

// Node writers are handed objects; anything else is made into an empty one first.
JsonNode& AsObject(JsonNode* node) {
  if (!node->is_object()) {
    *node = JsonNode::object();
  }
  return *node;
}

}  // namespace

std::string Serializable::Serialize() const {
  JsonNode node = JsonNode::object();
  Serialize(&node);
  return json::Write(node, true);
}

void Serializable::Deserialize(const std::string& text) {
  const JsonNode node = json::Parse(text);
  Deserialize(&node);
}

void Serializable::Serialize(JsonNode* node) const { AsObject(node)["type"] = GetTypeName(); }

void Serializable::Deserialize(const JsonNode* /*node*/) {}

std::shared_ptr<ObjectBuilderBase> Serializable::GlobalObjectBuilder = std::make_shared<ObjectBuilder>(nullptr);

void Serializable::SetObjectBuilder(std::shared_ptr<ObjectBuilderBase> builder) {
  std::lock_guard<std::mutex> lock(g_objectBuilderMutex);
  GlobalObjectBuilder = std::move(builder);
}

std::shared_ptr<ObjectBuilderBase> Serializable::GetObjectBuilder() {
  std::lock_guard<std::mutex> lock(g_objectBuilderMutex);
  return GlobalObjectBuilder;
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, const std::string& value) {
  AsObject(node)[key] = value;
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, const char* value) {
  AsObject(node)[key] = value != nullptr ? value : "";
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, int32_t value) {
  AsObject(node)[key] = value;
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, uint32_t value) {
  AsObject(node)[key] = value;
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, int64_t value) {
  AsObject(node)[key] = value;
}

void Serializable::SerializeValue(JsonNode* node, const std::string& key, bool value) { AsObject(node)[key] = value; }

void Serializable::SerializeValue(JsonNode* node, const std::string& key, double value) { AsObject(node)[key] = value; }

void Serializable::SerializeAttribute(JsonNode* node, const std::string& key, const Serializable& value) {
  JsonNode child = JsonNode::object();
  value.Serialize(&child);
  AsObject(node)[key] = std::move(child);
}

void Serializable::SerializeAttribute(JsonNode* node, const std::string& key,
                                      const std::shared_ptr<Serializable>& value) {
  if (value) {
    SerializeAttribute(node, key, *value);
  }
}

void Serializable::SerializeElements(JsonNode* node, const std::string& key,
                                     const std::vector<const Serializable*>& elements) {
  JsonNode array = JsonNode::array();
  for (const Serializable* element : elements) {
    JsonNode child = JsonNode::object();
    if (element != nullptr) {
      element->Serialize(&child);
    }
    array.push_back(std::move(child));
  }
  AsObject(node)[key] = std::move(array);
}

void Serializable::DeserializeValue(const JsonNode* node, const std::string& key, int32_t* value,
                                    int32_t defaultValue) {
  *value = json::GetInt32(Readable(node), key, defaultValue);
}

void Serializable::DeserializeValue(const JsonNode* node, const std::string& key, double* value, double defaultValue) {
  *value = json::GetDouble(Readable(node), key, defaultValue);
}

void Serializable::DeserializeValue(const JsonNode* node, const std::string& key, std::string* value,
                                    const std::string& defaultValue) {
  *value = json::GetText(Readable(node), key, defaultValue);
}

void Serializable::DeserializeValue(const JsonNode* node, const std::string& key, bool* value, bool defaultValue) {
  *value = json::GetBool(Readable(node), key, defaultValue);
}

void Serializable::DeserializeAttribute(const JsonNode* node, const std::string& key, Serializable* value) {
  if (const JsonNode* child = json::Find(Readable(node), key)) {
    value->Deserialize(child);
  }
}

std::shared_ptr<Serializable> Serializable::DeserializeMember(const JsonNode* node, const std::string& key) {
  const JsonNode* child = json::Find(Readable(node), key);
  return child != nullptr ? DeserializeObject(child) : nullptr;
}

void Serializable::ForEachElement(const JsonNode* node, const std::string& key,
                                  const std::function<bool(std::shared_ptr<Serializable>)>& add) {
  const JsonNode* array = json::Find(Readable(node), key);
  if (array == nullptr || !array->is_array()) {
    return;
  }
  for (const JsonNode& element : *array) {
    auto made = DeserializeObject(&element);
    if (made && !add(std::move(made))) {
      return;
    }
  }
}

std::shared_ptr<Serializable> Serializable::DeserializeObject(const JsonNode* node) {
  const auto builder = GetObjectBuilder();
  if (!builder) {
    return nullptr;
  }
  auto made = builder->CreateFromNode(node);
  if (made) {
    made->Deserialize(node);
  }
  return made;
}

const JsonNode& Serializable::GetChildNode(const JsonNode* node, const std::string& key) {
  static const JsonNode kEmptyObject = JsonNode::object();
  const JsonNode* child = json::Find(Readable(node), key);
  return child != nullptr ? *child : kEmptyObject;
}

std::string Serializable::GetTypeNameFromNode(const JsonNode* node) {
  return json::GetText(Readable(node), "type", "");
}

}  // namespace huestream

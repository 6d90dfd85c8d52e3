#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/model/Json.h"

namespace huestream {

class ObjectBuilderBase;

// The base of every model object and effect: each writes itself as a JSON object whose first
// member "type" holds its type name ("huestream." and the class name), followed by its own
// members, and reads itself back from any JSON object (the "type" is not checked).
//
// A class overrides the node forms of Serialize and Deserialize, calling the base's first, and
// GetTypeName. Because it then hides the text forms, it also says
// `using Serializable::Serialize; using Serializable::Deserialize;`.
//
// Reading never fails: a missing key gives the member's default, and text that is not a JSON
// object reads as an object without keys.
class Serializable {
 public:
  virtual ~Serializable() = default;

  // The whole object as formatted JSON text.
  std::string Serialize() const;
  // Reads the object from JSON text.
  void Deserialize(const std::string& text);

  // Appends the object's members to a JSON object.
  virtual void Serialize(JsonNode* node) const;
  // Reads the object's members from a JSON object.
  virtual void Deserialize(const JsonNode* node);
  virtual std::string GetTypeName() const = 0;

  // Replaces the process-wide builder through which lists and nested objects are made.
  static void SetObjectBuilder(std::shared_ptr<ObjectBuilderBase> builder);
  static std::shared_ptr<ObjectBuilderBase> GetObjectBuilder();

  static void SerializeValue(JsonNode* node, const std::string& key, const std::string& value);
  static void SerializeValue(JsonNode* node, const std::string& key, const char* value);
  static void SerializeValue(JsonNode* node, const std::string& key, int32_t value);
  static void SerializeValue(JsonNode* node, const std::string& key, uint32_t value);
  static void SerializeValue(JsonNode* node, const std::string& key, int64_t value);
  static void SerializeValue(JsonNode* node, const std::string& key, bool value);
  static void SerializeValue(JsonNode* node, const std::string& key, double value);

  // A nested object, always written.
  static void SerializeAttribute(JsonNode* node, const std::string& key, const Serializable& value);
  // A nested object, written only when the pointer is set.
  static void SerializeAttribute(JsonNode* node, const std::string& key, const std::shared_ptr<Serializable>& value);

  template <typename T>
  static void SerializeList(JsonNode* node, const std::string& key,
                            const std::shared_ptr<std::vector<std::shared_ptr<T>>>& list) {
    std::vector<const Serializable*> elements;
    if (list) {
      elements.reserve(list->size());
      for (const auto& element : *list) {
        elements.push_back(element.get());
      }
    }
    SerializeElements(node, key, elements);
  }

  // Each reader gives the member converted to the wanted kind, or the default when the key is
  // absent.
  static void DeserializeValue(const JsonNode* node, const std::string& key, int32_t* value, int32_t defaultValue);
  static void DeserializeValue(const JsonNode* node, const std::string& key, double* value, double defaultValue);
  static void DeserializeValue(const JsonNode* node, const std::string& key, std::string* value,
                               const std::string& defaultValue);
  static void DeserializeValue(const JsonNode* node, const std::string& key, bool* value, bool defaultValue);

  // Reads the nested object in place; nothing happens when the key is absent.
  static void DeserializeAttribute(const JsonNode* node, const std::string& key, Serializable* value);

  // A new object made from the nested object by its "type", or the default when the key is
  // absent or the object is not a T.
  template <typename T>
  static std::shared_ptr<T> DeserializeAttribute(const JsonNode* node, const std::string& key,
                                                 std::shared_ptr<T> defaultValue) {
    auto made = std::dynamic_pointer_cast<T>(DeserializeMember(node, key));
    return made ? made : defaultValue;
  }

  // Refills the list in place (everyone who shares it sees the new content). Each array element
  // is made by its "type"; an element that makes no object, or one that is not a T, is skipped. The
  // list keeps the first `maxElements` elements made.
  template <typename T>
  static void DeserializeList(const JsonNode* node, const std::string& key,
                              std::shared_ptr<std::vector<std::shared_ptr<T>>>* list,
                              size_t maxElements = static_cast<size_t>(-1)) {
    if (!*list) {
      *list = std::make_shared<std::vector<std::shared_ptr<T>>>();
    }
    auto& elements = **list;
    elements.clear();
    ForEachElement(node, key, [&elements, maxElements](std::shared_ptr<Serializable> made) {
      if (auto element = std::dynamic_pointer_cast<T>(std::move(made))) {
        elements.push_back(std::move(element));
      }
      return elements.size() < maxElements;
    });
  }

  // A new object of the class named by the node's "type", read from the node; empty when none
  // can be made.
  static std::shared_ptr<Serializable> DeserializeObject(const JsonNode* node);
  // The member, or an empty JSON object when it is absent.
  static const JsonNode& GetChildNode(const JsonNode* node, const std::string& key);
  // The text of "type", or the empty text.
  static std::string GetTypeNameFromNode(const JsonNode* node);

 private:
  // The builder of the whole process: an ObjectBuilder without bridge settings from the library's
  // load until SetObjectBuilder replaces it. Read and replaced under a lock only.
  static std::shared_ptr<ObjectBuilderBase> GlobalObjectBuilder;

  static void SerializeElements(JsonNode* node, const std::string& key,
                                const std::vector<const Serializable*>& elements);
  static std::shared_ptr<Serializable> DeserializeMember(const JsonNode* node, const std::string& key);
  // Hands each element made to `add` until it returns false.
  static void ForEachElement(const JsonNode* node, const std::string& key,
                             const std::function<bool(std::shared_ptr<Serializable>)>& add);
};

}  // namespace huestream

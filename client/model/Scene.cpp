#include "client/model/Scene.h"

#include <optional>
#include <string_view>
#include <utility>

#include "client/model/DecimalText.h"
#include "client/model/StoredBounds.h"

namespace huestream {

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The digits of the last "_r<digits>_d" of one line, when there is one.
std::optional<std::string_view> LastGroupMarker(std::string_view line) {
  std::optional<std::string_view> found;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != '_' || line[i + 1] != 'r') {
      continue;
    }
    const std::string_view rest = line.substr(i + 2);
    const size_t digits = DigitRunLength(rest);
    if (digits > 0 && rest.size() >= digits + 2 && rest[digits] == '_' && rest[digits + 1] == 'd') {
      found = rest.substr(0, digits);
    }
  }
  return found;
}

}  // namespace

Scene::Scene(std::string tag, std::string name, std::string appData)
    : tag_(StoredText(tag)), name_(StoredText(name)), appData_(StoredText(appData)) {}

std::string Scene::GetAppDataGroupId() const {
  std::string_view rest = appData_;
  while (true) {
    size_t end = 0;
    while (end < rest.size() && !IsLineEnd(rest[end])) {
      ++end;
    }
    if (const auto digits = LastGroupMarker(rest.substr(0, end))) {
      const auto value = ParseDigitRun(*digits);
      return value ? std::to_string(*value) : std::string();
    }
    if (end >= rest.size()) {
      return std::string();
    }
    rest.remove_prefix(end + 1);
  }
}

void Scene::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Tag", tag_);
  SerializeValue(node, "Name", name_);
  SerializeValue(node, "AppData", appData_);
}

void Scene::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  for (auto [key, value] : {std::pair{"Tag", &tag_}, std::pair{"Name", &name_}, std::pair{"AppData", &appData_}}) {
    DeserializeValue(node, key, value, "");
    *value = StoredText(*value);
  }
}

}  // namespace huestream

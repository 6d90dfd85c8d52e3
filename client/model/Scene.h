#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/model/Serializable.h"

namespace huestream {

// A scene that the bridge stores for a group.
class Scene : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Scene() = default;
  Scene(std::string tag, std::string name, std::string appData);

  const std::string& GetTag() const { return tag_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetAppData() const { return appData_; }

  // The group id that the application data names: the number of the last "_r<digits>_d" in its
  // first line that holds one, in decimal without leading zeros. Empty when there is none or the
  // number does not fit a 32-bit signed integer.
  std::string GetAppDataGroupId() const;

  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Scene"; }

 private:
  std::string tag_;
  std::string name_;
  std::string appData_;
};

using SceneList = std::vector<std::shared_ptr<Scene>>;
using SceneListPtr = std::shared_ptr<SceneList>;

}  // namespace huestream

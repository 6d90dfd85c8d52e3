#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/model/Color.h"
#include "client/model/Location.h"
#include "client/model/Serializable.h"
#include "client/model/StoredBounds.h"

namespace huestream {

// One light of an entertainment group.
//
// Threads: the colour is written by the mixer while it holds the mixer's lock, and read by the
// render thread right after, to build the frame. Other threads may read or clone it at any time
// without a data race (see Color); one that needs the colour of one whole frame holds the mixer's
// lock. Id, name, model, position and the reachable flag are written only while the light is not
// yet shared with the render thread (the connection procedure fills copies and hands the finished
// group over), so the render thread may read them without a lock.
class Light : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Light() = default;
  // The colour starts all zero, opacity included.
  Light(std::string id, Location position, std::string name = "", std::string model = "", bool reachable = true);

  // The bridge's light id, a decimal number as text.
  const std::string& GetId() const { return id_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetModel() const { return model_; }
  Color& GetColor() { return color_; }
  const Color& GetColor() const { return color_; }
  void SetColor(const Color& color);
  Location& GetPosition() { return position_; }
  const Location& GetPosition() const { return position_; }
  void SetPosition(const Location& position);
  // Each text is kept within kMaxStoredTextBytes.
  void SetName(const std::string& name) { name_ = StoredText(name); }
  void SetModel(const std::string& model) { model_ = StoredText(model); }
  bool GetReachable() const { return reachable_; }
  void SetReachable(bool reachable) { reachable_ = reachable; }

  // A new light with the same values; nothing is shared.
  std::unique_ptr<Light> Clone() const;

  // Writes "Id", "Name", "Model", "Color", "Position"; the reachable flag is neither written nor
  // read.
  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Light"; }

 private:
  std::string id_;
  std::string name_;
  std::string model_;
  Color color_;
  Location position_;
  bool reachable_ = true;
};

// A group's lights in group order: the order of the frame message and of the device's LEDs.
using LightList = std::vector<std::shared_ptr<Light>>;
using LightListPtr = std::shared_ptr<LightList>;

// A new list of clones in the same order; an empty pointer gives an empty list.
LightListPtr CloneLightList(const LightListPtr& lights);

}  // namespace huestream

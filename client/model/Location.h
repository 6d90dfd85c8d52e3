#pragma once

#include <string>

#include "client/model/Serializable.h"

namespace huestream {

// A light's position in the entertainment area; from the bridge each coordinate lies in -1..1.
class Location : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Location() = default;
  Location(double x, double y) : x_(x), y_(y) {}
  Location(double x, double y, double z) : x_(x), y_(y), z_(z) {}

  double GetX() const { return x_; }
  double GetY() const { return y_; }
  double GetZ() const { return z_; }

  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Location"; }

 private:
  double x_ = 0.0;
  double y_ = 0.0;
  double z_ = 0.0;
};

}  // namespace huestream

#include "client/model/Color.h"

namespace huestream {

namespace {

double Limit(double value, double low, double high) {
  if (value > high) {
    return high;
  }
  if (value < low) {
    return low;
  }
  return value == value ? value : low;  // not a number: low
}

}  // namespace

double Color::GetCurrentBrightness() const {
  double largest = r_;
  if (g_ > largest) largest = g_;
  if (b_ > largest) largest = b_;
  return largest;
}

void Color::ApplyBrightness(double brightness) {
  const double b = Limit(brightness, 0.0, 1.0);
  double largest = r_;
  if (g_ > largest) largest = g_;
  if (b_ > largest) largest = b_;
  if (!(largest > 0.0)) {
    return;
  }
  r_ = r_ / largest * b;
  g_ = g_ / largest * b;
  b_ = b_ / largest * b;
}

void Color::Clamp() {
  r_ = Limit(r_, 0.0, 1.0);
  g_ = Limit(g_, 0.0, 1.0);
  b_ = Limit(b_, 0.0, 1.0);
  alpha_ = Limit(alpha_, 0.0, 1.0);
}

void Color::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "R", r_);
  SerializeValue(node, "G", g_);
  SerializeValue(node, "B", b_);
  SerializeValue(node, "Alpha", alpha_);
}

void Color::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "R", &r_, 0.0);
  DeserializeValue(node, "G", &g_, 0.0);
  DeserializeValue(node, "B", &b_, 0.0);
  DeserializeValue(node, "Alpha", &alpha_, 0.0);
}

}  // namespace huestream

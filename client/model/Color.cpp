/*
 * Scales and limits a colour's channels and maps them to and from JSON. ApplyBrightness reads the
 * channels into locals before writing, so its result rests on one set of values even though it
 * overwrites them one by one.
 */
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

double Largest(double r, double g, double b) {
  double largest = r;
  if (g > largest) largest = g;
  if (b > largest) largest = b;
  return largest;
}

}  // namespace

double Color::GetCurrentBrightness() const { return Largest(GetR(), GetG(), GetB()); }

void Color::ApplyBrightness(double brightness) {
  const double b = Limit(brightness, 0.0, 1.0);
  const double r = GetR();
  const double g = GetG();
  const double blue = GetB();
  const double largest = Largest(r, g, blue);
  // Guards the division below. Written as a negation so that a red that is not a number, which
  // Largest passes through, also returns here.
  if (!(largest > 0.0)) {
    return;
  }
  // Dividing by the largest channel keeps the ratios: (0.2, 0.4, 0.1) at brightness 1 becomes
  // (0.5, 1, 0.25).
  SetR(r / largest * b);
  SetG(g / largest * b);
  SetB(blue / largest * b);
}

void Color::Clamp() {
  SetR(Limit(GetR(), 0.0, 1.0));
  SetG(Limit(GetG(), 0.0, 1.0));
  SetB(Limit(GetB(), 0.0, 1.0));
  SetAlpha(Limit(GetAlpha(), 0.0, 1.0));
}

void Color::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "R", GetR());
  SerializeValue(node, "G", GetG());
  SerializeValue(node, "B", GetB());
  SerializeValue(node, "Alpha", GetAlpha());
}

void Color::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  double value = 0.0;
  DeserializeValue(node, "R", &value, 0.0);
  SetR(value);
  DeserializeValue(node, "G", &value, 0.0);
  SetG(value);
  DeserializeValue(node, "B", &value, 0.0);
  SetB(value);
  DeserializeValue(node, "Alpha", &value, 0.0);
  SetAlpha(value);
}

}  // namespace huestream

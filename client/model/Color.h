#pragma once

#include <string>

#include "client/model/Serializable.h"

namespace huestream {

// Red, green, blue and the opacity with which the mixer lays the colour over lower layers, each
// nominally 0 to 1. Values outside that range are kept until Clamp.
class Color : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Color() = default;
  Color(double r, double g, double b) : r_(r), g_(g), b_(b), alpha_(1.0) {}
  Color(double r, double g, double b, double alpha) : r_(r), g_(g), b_(b), alpha_(alpha) {}

  double GetR() const { return r_; }
  double GetG() const { return g_; }
  double GetB() const { return b_; }
  double GetAlpha() const { return alpha_; }
  void SetR(const double& r) { r_ = r; }
  void SetG(const double& g) { g_ = g; }
  void SetB(const double& b) { b_ = b; }
  void SetAlpha(const double& alpha) { alpha_ = alpha; }

  // The largest of red, green and blue.
  double GetCurrentBrightness() const;
  // Scales the colour so that its largest channel becomes the brightness (limited to 0..1) and
  // the hue stays. A colour without a positive channel (black) is left as it is.
  void ApplyBrightness(double brightness);
  // Limits each channel and the opacity to 0..1; a channel that is not a number becomes 0.
  void Clamp();

  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.Color"; }

 private:
  double r_ = 0.0;
  double g_ = 0.0;
  double b_ = 0.0;
  double alpha_ = 0.0;
};

}  // namespace huestream

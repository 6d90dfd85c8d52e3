#pragma once

#include <string>

#include "client/model/RelaxedDouble.h"
#include "client/model/Serializable.h"

namespace huestream {

// Red, green, blue and the opacity with which the mixer lays the colour over lower layers, each
// nominally 0 to 1. Values outside that range are kept until Clamp.
//
// Threads: each channel may be read (and the colour copied) on any thread while the render thread
// writes it; a reader then sees each channel's old or new value, so a copy taken during a frame
// may mix two frames' channels, but no read is a data race.
class Color : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  Color() = default;
  Color(double r, double g, double b) : r_(r), g_(g), b_(b), alpha_(1.0) {}
  Color(double r, double g, double b, double alpha) : r_(r), g_(g), b_(b), alpha_(alpha) {}

  double GetR() const { return r_.Get(); }
  double GetG() const { return g_.Get(); }
  double GetB() const { return b_.Get(); }
  double GetAlpha() const { return alpha_.Get(); }
  void SetR(const double& r) { r_.Set(r); }
  void SetG(const double& g) { g_.Set(g); }
  void SetB(const double& b) { b_.Set(b); }
  void SetAlpha(const double& alpha) { alpha_.Set(alpha); }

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
  RelaxedDouble r_;
  RelaxedDouble g_;
  RelaxedDouble b_;
  RelaxedDouble alpha_;
};

}  // namespace huestream

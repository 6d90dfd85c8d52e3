#pragma once

#include <cstddef>

namespace huestream {

// Source of the random bytes that seed the DTLS engine's generator. May be called from any thread that
// connects.
class EntropyProviderBase {
 public:
  virtual ~EntropyProviderBase() = default;

  // Fills the whole buffer and sets produced to length, or returns false with produced at 0.
  virtual bool GetEntropy(unsigned char* buffer, size_t length, size_t* produced) = 0;
};

}  // namespace huestream

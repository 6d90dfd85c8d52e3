#pragma once

#include "client/stream/dtls/EntropyProviderBase.h"

namespace huestream {

// Random bytes from the operating system's cryptographic random source.
class DtlsEntropyProvider : public EntropyProviderBase {
 public:
  bool GetEntropy(unsigned char* buffer, size_t length, size_t* produced) override;
};

}  // namespace huestream

/*
 * Passes the platform's random bytes to the DTLS engine, reporting either the full length or
 * failure with zero bytes.
 */
#include "client/stream/dtls/DtlsEntropyProvider.h"

#include "platform/SystemRandom.h"

namespace huestream {

bool DtlsEntropyProvider::GetEntropy(unsigned char* buffer, size_t length, size_t* produced) {
  *produced = 0;
  if (!platform::SystemRandomBytes(buffer, length)) {
    return false;
  }
  *produced = length;
  return true;
}

}  // namespace huestream

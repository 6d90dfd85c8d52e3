#include "platform/SystemRandom.h"

#include <windows.h>

#include <wincrypt.h>

namespace platform {

bool SystemRandomBytes(void* buffer, std::size_t size) {
  HCRYPTPROV provider = 0;
  // The default full RSA provider, verify-only: no key container is touched.
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  auto* out = static_cast<BYTE*>(buffer);
  bool ok = true;
  while (ok && size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    ok = CryptGenRandom(provider, chunk, out) != FALSE;
    out += chunk;
    size -= chunk;
  }
  CryptReleaseContext(provider, 0);
  return ok;
}

}  // namespace platform

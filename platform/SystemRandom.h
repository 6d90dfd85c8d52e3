#pragma once
// Random bytes from the operating system's cryptographic source (Windows: a
// verify-only context of the default full RSA provider and CryptGenRandom;
// POSIX: getrandom, else /dev/urandom). Any thread may call it.

#include <cstddef>

namespace platform {

// Fills `size` bytes. Returns false when the source cannot be had; the buffer's
// content is then unspecified and must not be used.
[[nodiscard]] bool SystemRandomBytes(void* buffer, std::size_t size);

}  // namespace platform

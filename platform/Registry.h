#pragma once
// Windows registry access: one key per call, opened and closed again at once, in
// the 64-bit view with full access. No handle stays open between calls.
//
// On POSIX there is no registry: the same calls work on a store that lives in
// the process's memory, so code above this layer runs and tests unchanged.
//
// Every call may be made from any thread.

#include <cstdint>
#include <string_view>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Creates the key when it is missing, or opens it, and closes it again.
// Returns false when the key can be neither opened nor created (for instance
// under the local machine without the right to write there); nothing changes then.
[[nodiscard]] bool RegistryCreateKey(RegistryRoot root, std::wstring_view subkey);

// Reads a value of the key into `data`. On entry `size` holds the capacity of
// `data` in bytes; on success it holds the value's size. Returns false when the
// key cannot be opened, the value is missing, or it is larger than `size`
// (then `data` is left as it was and `size` is unspecified).
[[nodiscard]] bool RegistryReadValue(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, void* data,
                                     uint32_t& size);

// Writes a 4-byte value, creating the key when it is missing. Returns false on
// failure, leaving the value as it was.
[[nodiscard]] bool RegistryWriteDword(RegistryRoot root, std::wstring_view subkey, std::wstring_view name,
                                      uint32_t value);

// Writes a value of any length as raw bytes (registry type REG_BINARY).
[[nodiscard]] bool RegistryWriteBinary(RegistryRoot root, std::wstring_view subkey, std::wstring_view name,
                                       const void* data, uint32_t size);

// Deletes the key with all its values and subkeys. Returns true when the key is
// gone afterwards (also when it never existed).
bool RegistryDeleteKey(RegistryRoot root, std::wstring_view subkey);

}  // namespace platform

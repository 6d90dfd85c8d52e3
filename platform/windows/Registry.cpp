#include "platform/Registry.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

// Full access in the 64-bit view of the registry, also from a 32-bit process.
constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Owns an open key.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  bool Create(RegistryRoot root, std::wstring_view subkey) {
    const std::wstring name(subkey);
    return RegCreateKeyExW(RootKey(root), name.c_str(), 0, nullptr, 0, kAccess, nullptr, &key_, nullptr) ==
           ERROR_SUCCESS;
  }
  bool Open(RegistryRoot root, std::wstring_view subkey) {
    const std::wstring name(subkey);
    return RegOpenKeyExW(RootKey(root), name.c_str(), 0, kAccess, &key_) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// True when the key does not exist (as opposed to existing without access).
bool RegistryReadValueMissingKey(RegistryRoot root, std::wstring_view subkey) {
  const std::wstring name(subkey);
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(RootKey(root), name.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool RegistryCreateKey(RegistryRoot root, std::wstring_view subkey) {
  Key key;
  return key.Create(root, subkey);
}

bool RegistryReadValue(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, void* data,
                       uint32_t& size) {
  Key key;
  if (!key.Open(root, subkey)) return false;
  const std::wstring valueName(name);
  DWORD length = size;
  if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, static_cast<BYTE*>(data), &length) !=
      ERROR_SUCCESS) {
    return false;
  }
  size = length;
  return true;
}

bool RegistryWriteBinary(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, const void* data,
                         uint32_t size) {
  Key key;
  if (!key.Create(root, subkey)) return false;
  const std::wstring valueName(name);
  return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

bool RegistryWriteDword(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, uint32_t value) {
  Key key;
  if (!key.Create(root, subkey)) return false;
  const std::wstring valueName(name);
  const DWORD dword = value;
  return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                        sizeof dword) == ERROR_SUCCESS;
}

bool RegistryDeleteKey(RegistryRoot root, std::wstring_view subkey) {
  {
    Key key;
    if (!key.Open(root, subkey)) return RegistryReadValueMissingKey(root, subkey);
    // Values and subkeys first; the key itself goes below, in the same registry view.
    if (RegDeleteTreeW(key.get(), nullptr) != ERROR_SUCCESS) return false;
  }
  const std::wstring name(subkey);
  const LSTATUS status = RegDeleteKeyExW(RootKey(root), name.c_str(), KEY_WOW64_64KEY, 0);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace platform

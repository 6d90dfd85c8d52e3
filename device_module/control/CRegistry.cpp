#include "device_module/control/CRegistry.h"

#include "device_module/Utf16.h"

CRegistry::CRegistry(std::string_view subkey) : subkey_(Utf8ToWide(subkey)) {
  if (platform::RegistryCreateKey(platform::RegistryRoot::LocalMachine, subkey_)) {
    root_ = platform::RegistryRoot::LocalMachine;
  } else if (platform::RegistryCreateKey(platform::RegistryRoot::CurrentUser, subkey_)) {
    root_ = platform::RegistryRoot::CurrentUser;
  }
}

KvResult CRegistry::ReadValue(std::string_view name, void* data, uint32_t& size) const {
  if (data == nullptr) return E_FAIL;
  return platform::RegistryReadValue(root_, subkey_, Utf8ToWide(name), data, size) ? S_OK : E_FAIL;
}

KvResult CRegistry::ReadDword(std::string_view name, uint32_t& value) const {
  uint32_t read = 0;
  uint32_t size = sizeof(read);
  if (ReadValue(name, &read, size) < 0 || size != sizeof(read)) return E_FAIL;
  value = read;
  return S_OK;
}

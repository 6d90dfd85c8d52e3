#pragma once
// One registry key, opened for each operation and closed again at once. Construction creates the key when
// it is missing, in the 64-bit view, under the local machine when the process may write there and else
// under the current user; the root that worked is the one read afterwards.

#include <cstdint>
#include <string>
#include <string_view>

#include "include/KvDevice.h"
#include "platform/Registry.h"

class CRegistry {
 public:
  explicit CRegistry(std::string_view subkey);
  virtual ~CRegistry() = default;

  // S_OK when the value was read into data; size holds the capacity on entry and the value's size after.
  KvResult ReadValue(std::string_view name, void* data, uint32_t& size) const;
  // A 4-byte value; E_FAIL when it is missing or of another size.
  KvResult ReadDword(std::string_view name, uint32_t& value) const;

  [[nodiscard]] platform::RegistryRoot root() const { return root_; }

 private:
  platform::RegistryRoot root_ = platform::RegistryRoot::LocalMachine;
  std::wstring subkey_;
};

// The key and value that switch call tracing on.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\KOVAN\\Meridel3";
inline constexpr std::string_view kEnableDebugValue = "EnableDebug";

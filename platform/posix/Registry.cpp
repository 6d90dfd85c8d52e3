// No registry on POSIX: keys and values live in this process's memory.

#include "platform/Registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Store {
  std::mutex lock;
  // (root, key) -> (value name -> bytes)
  std::map<std::pair<int, std::wstring>, std::map<std::wstring, std::vector<unsigned char>>> keys;
};

Store& TheStore() {
  static Store store;
  return store;
}

std::pair<int, std::wstring> KeyOf(RegistryRoot root, std::wstring_view subkey) {
  return {static_cast<int>(root), std::wstring(subkey)};
}

}  // namespace

bool RegistryCreateKey(RegistryRoot root, std::wstring_view subkey) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  store.keys[KeyOf(root, subkey)];
  return true;
}

bool RegistryReadValue(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, void* data,
                       uint32_t& size) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  auto key = store.keys.find(KeyOf(root, subkey));
  if (key == store.keys.end()) return false;
  auto value = key->second.find(std::wstring(name));
  if (value == key->second.end() || value->second.size() > size) return false;
  if (!value->second.empty()) std::memcpy(data, value->second.data(), value->second.size());
  size = static_cast<uint32_t>(value->second.size());
  return true;
}

bool RegistryWriteBinary(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, const void* data,
                         uint32_t size) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  const auto* bytes = static_cast<const unsigned char*>(data);
  store.keys[KeyOf(root, subkey)][std::wstring(name)].assign(bytes, bytes + size);
  return true;
}

bool RegistryWriteDword(RegistryRoot root, std::wstring_view subkey, std::wstring_view name, uint32_t value) {
  return RegistryWriteBinary(root, subkey, name, &value, sizeof value);
}

bool RegistryDeleteKey(RegistryRoot root, std::wstring_view subkey) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  const std::wstring prefix = std::wstring(subkey) + L"\\";
  for (auto it = store.keys.begin(); it != store.keys.end();) {
    const bool same = it->first.first == static_cast<int>(root) &&
                      (it->first.second == subkey || it->first.second.rfind(prefix, 0) == 0);
    it = same ? store.keys.erase(it) : std::next(it);
  }
  return true;
}

}  // namespace platform

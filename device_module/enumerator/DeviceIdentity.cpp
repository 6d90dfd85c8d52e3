#include "device_module/enumerator/DeviceIdentity.h"

#include <cstdlib>
#include <string>

namespace {

// As strtoul with base 16 where unsigned long has 32 bits: leading blanks and a sign are accepted, reading
// stops at the first other character, and a value beyond 32 bits gives 0xFFFFFFFF.
uint32_t ReadHex32(std::string_view text) {
  const std::string copy(text);
  const unsigned long long value = std::strtoull(copy.c_str(), nullptr, 16);
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

uint64_t BridgeIdToSerial(std::string_view id) {
  if (id.size() < 9) return 0;
  const uint64_t high = ReadHex32(id.substr(0, id.size() - 8));
  const uint64_t low = ReadHex32(id.substr(id.size() - 8));
  return high << 32 | low;
}

KvResult ValidateKvDeviceId(const DeviceId* id, KvU32* out) {
  if (id == nullptr || out == nullptr) return E_FAIL;
  if (id->vendorId != KvFeature::VendorId || id->productId != KvFeature::ProductId) return E_FAIL;
  *out = static_cast<KvU32>(id->vendorId) | static_cast<KvU32>(id->productId) << 16;
  return S_OK;
}

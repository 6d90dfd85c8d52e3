#pragma once
// The device's identity as the enumerator reports and checks it.

#include <cstdint>
#include <string_view>

#include "include/KvDevice.h"

// The serial number that the host sees for a bridge: its id read as a hexadecimal number, the last 8
// characters in the low 32 bits and the rest in the high 32 bits (each part above 0xFFFFFFFF gives
// 0xFFFFFFFF). Ids shorter than 9 characters give 0.
[[nodiscard]] uint64_t BridgeIdToSerial(std::string_view id);

// S_OK for vendor 0x4718 with product 0x0301, writing vendor | product << 16 to *out; E_FAIL for anything
// else or a null pointer, leaving *out as it was.
KvResult ValidateKvDeviceId(const DeviceId* id, KvU32* out);

#pragma once
// The device interface of product 0301: the 146 slots of CKvDeviceAccess, and the light operations that
// the lighting and configuration groups of this product call directly. Its slots come after slot 145, so
// the common slots keep their places.

#include <cstdint>

#include "device_module/device/CKvDeviceAccess.h"

class CKv0301DeviceAccess : public CKvDeviceAccess {
 public:
  // Numbers the lights of the group as LEDs FirstLedId + n. Fills at most *count ids and writes the number
  // of lights to *count; E_FAIL for null or a count of 0, and when the lights did not fit.
  virtual KvResult GetLedIds(uint32_t* ids, uint32_t* count) = 0;
  // The level (0 to 255) of the first light with that LED id, or of the first light for LED id 0.
  virtual KvResult GetLightBrightness(uint32_t ledId, uint8_t* level) = 0;
  // Scales the light's stored colour by level / 255; LED id 0 addresses every light.
  virtual KvResult SetLightBrightness(uint32_t ledId, uint8_t level) = 0;
  // Only effect 1 (static) with exactly one colour is carried out; anything else gives E_FAIL.
  virtual KvResult SetStaticColor(uint32_t ledId, uint32_t effect, uint32_t direction, uint8_t parameter,
                                  uint32_t colorCount, const uint8_t* rgb) = 0;
  // Stops streaming and runs the connection again (blocking); S_OK when it ends streaming.
  virtual KvResult Reconnect() = 0;
  // Stops streaming; S_OK.
  virtual KvResult Disconnect() = 0;

 protected:
  ~CKv0301DeviceAccess() = default;
};

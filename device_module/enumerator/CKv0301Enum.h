#pragma once
// The device enumerator that the export hands out. It reports the one Hue device after connecting a client
// of its own to the bridge (only the first report can succeed), checks device ids, and opens the device:
// a new CPhilipsHueDevice and control, plain or tracing as the registry says.
//
// The enumerator's client stays connected and streaming until the enumerator is destroyed, whose shut-down
// switches the group off unless a client of the process (a device, another enumerator) connected after it:
// the host keeps the enumerator while it uses the device. Its connection takes its turn with the other
// clients of the process (StreamHolders). Host threads may call at once; a second report waits for the first.

#include <memory>
#include <mutex>
#include <string>

#include "device_module/device/HueClient.h"
#include "device_module/features/FeatureTables.h"
#include "include/KvDevice.h"

class CPhilipsHueDeviceEnum : public IKvDeviceEnum {
 public:
  explicit CPhilipsHueDeviceEnum(HueClientMaker makeClient = MakeHueClient);
  CPhilipsHueDeviceEnum(const CPhilipsHueDeviceEnum&) = delete;
  CPhilipsHueDeviceEnum& operator=(const CPhilipsHueDeviceEnum&) = delete;

  KvResult GetDeviceInfo(KvU32 index, DeviceInfoRecord* out) override;
  KvResult ValidateDeviceId(const DeviceId* id, KvU32* out) override;
  // This enumerator opens nothing.
  KvResult OpenDevice(const DeviceId* id, IKvDeviceControl** out) override;

 protected:
  // Shuts the enumeration client down.
  ~CPhilipsHueDeviceEnum();

  // True only for the call that makes the client, when it connects for streaming.
  bool ConnectForEnumeration();

  uint32_t deviceType_ = 0;

 private:
  const HueClientMaker makeClient_;
  std::mutex lock_;
  std::shared_ptr<huestream::HueStream> client_;
  std::string bridgeFilePath_;
};

class CKv0301Enum final : public CPhilipsHueDeviceEnum {
 public:
  using CPhilipsHueDeviceEnum::CPhilipsHueDeviceEnum;
  ~CKv0301Enum() = default;

  void* Destroy(unsigned int flags) override;
  KvResult OpenDevice(const DeviceId* id, IKvDeviceControl** out) override;
  // Slot 4: keeps the device type.
  virtual KvResult Init(KvU32 deviceType);
  // Slot 5: the descriptor's supported-device records and their count.
  virtual const SupportedDeviceInfo* GetSupportedDevices(KvU32* count);
};

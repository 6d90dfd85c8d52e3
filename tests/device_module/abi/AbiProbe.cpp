// A library with the same export as the product, over the test device, for the host built with
// Microsoft's ABI: it shows that the slots, the calling convention and `delete` of the host meet this
// compiler's side of the interfaces. It counts the destructions of its objects.

#include <atomic>

#include "device_module/enumerator/DeviceIdentity.h"
#include "include/KvDevice.h"
#include "tests/device_module/TestDevice.h"

namespace {

std::atomic<int> g_destroyed{0};

class ProbeControl final : public CKvDeviceControl {
 public:
  ~ProbeControl() {
    StopWorkers();
    ++g_destroyed;
  }
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }
};

class ProbeEnum final : public IKvDeviceEnum {
 public:
  ~ProbeEnum() { ++g_destroyed; }
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }

  KvResult GetDeviceInfo(KvU32 index, DeviceInfoRecord* out) override {
    if (index != 0 || out == nullptr) return E_FAIL;
    out->deviceId = KvFeature::DeviceId0301;
    out->serialNumber = BridgeIdToSerial("0123456789ABCDEF");
    out->deviceType = KvFeature::DeviceType;
    return S_OK;
  }
  KvResult ValidateDeviceId(const DeviceId* id, KvU32* out) override { return ValidateKvDeviceId(id, out); }
  KvResult OpenDevice(const DeviceId* id, IKvDeviceControl** out) override {
    KvU32 validated = 0;
    if (out == nullptr || ValidateKvDeviceId(id, &validated) < 0) return E_FAIL;
    auto* control = new ProbeControl();
    control->Init();
    control->AttachDevice(DestroyPtr<CKv0301DeviceAccess>(new TestDevice(2)));
    DeviceInformationBlock information{};
    control->Open(&kDescriptor0301, id, &information);
    *out = control;
    return S_OK;
  }
};

}  // namespace

extern "C" KvResult KV_CDECL CreateKvDeviceEnum_0301(IKvDeviceEnum** out) {
  if (out == nullptr) return E_FAIL;
  *out = new ProbeEnum();
  return S_OK;
}

extern "C" int KV_CDECL KvAbiProbeDestroyed() { return g_destroyed; }

// The library's one export.

#include <new>

#include "device_module/Boundary.h"
#include "device_module/DestroySlot.h"
#include "device_module/enumerator/CKv0301Enum.h"
#include "include/KvDevice.h"

// Connects nothing: the bridge is first contacted by GetDeviceInfo. The DestroyPtr keeps the
// enumerator until Init has succeeded; only then is *out written and the object handed to the
// host.
extern "C" KvResult KV_CDECL CreateKvDeviceEnum_0301(IKvDeviceEnum** out) {
  return GuardHostCall([&] {
    if (out == nullptr) return E_FAIL;
    DestroyPtr<CKv0301Enum> enumerator(new (std::nothrow) CKv0301Enum());
    if (!enumerator) return E_FAIL;
    const KvResult result = enumerator->Init(KvFeature::DeviceType);
    if (result < 0) return result;
    *out = enumerator.release();
    return result;
  });
}

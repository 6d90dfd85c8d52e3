#include "device_module/control/ControlFactory.h"

#include <new>

#include "device_module/control/CKvDeviceControlLogger.h"
#include "device_module/control/CRegistry.h"

DestroyPtr<CKvDeviceControl> CreateDeviceControl() {
  const CRegistry registry(kSettingsKey);
  uint32_t enableDebug = 0;
  if (registry.ReadDword(kEnableDebugValue, enableDebug) < 0) enableDebug = 0;
  if (enableDebug != 0)
    return DestroyPtr<CKvDeviceControl>(new (std::nothrow) CKv0301Control<CKvDeviceControlLogger>());
  return DestroyPtr<CKvDeviceControl>(new (std::nothrow) CKv0301Control<CKvDeviceControl>());
}

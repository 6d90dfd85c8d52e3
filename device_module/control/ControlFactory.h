#pragma once
// Chooses the control for a device opening: the tracing control when "EnableDebug" is a non-zero 32-bit
// value, else the plain one. The registry is read at every call; a key or value that cannot be read counts
// as off.

#include "device_module/control/CKvDeviceControl.h"

// The control, not yet initialised; null when it cannot be allocated.
[[nodiscard]] DestroyPtr<CKvDeviceControl> CreateDeviceControl();

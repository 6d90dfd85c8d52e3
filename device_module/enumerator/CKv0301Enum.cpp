/*
 * Reports the single device at index 0 through a bridge client of its own, and opens that device
 * as a new CPhilipsHueDevice attached to a new control. The two paths share no client, so opening
 * does not depend on an earlier report. Init has to run before GetDeviceInfo, which copies the
 * device type that Init stored and would otherwise report 0.
 */
#include "device_module/enumerator/CKv0301Enum.h"

#include <cstring>
#include <new>

#include "device_module/Boundary.h"
#include "device_module/DestroySlot.h"
#include "device_module/control/ControlFactory.h"
#include "device_module/device/BridgeFilePath.h"
#include "device_module/device/CPhilipsHueDevice.h"
#include "device_module/enumerator/DeviceIdentity.h"

namespace {

constexpr const char* kEnumerationAppName = "KovanDeviceEnumeration";

}  // namespace

CPhilipsHueDeviceEnum::CPhilipsHueDeviceEnum(HueClientMaker makeClient) : makeClient_(std::move(makeClient)) {}

CPhilipsHueDeviceEnum::~CPhilipsHueDeviceEnum() {
  if (client_) {
    // A group that a client of the process took over after this one streams on for it.
    EndClient(*client_, this);
    client_.reset();
  }
}

bool CPhilipsHueDeviceEnum::ConnectForEnumeration() {
  // A client kept from an earlier call ends this one, even if its connection failed. Only when the
  // maker returned null does client_ stay empty, so that a later call tries again.
  if (client_) return false;
  bridgeFilePath_ = GetBridgeFilePath();
  client_ = makeClient_(MakeHueClientConfig(kEnumerationAppName, bridgeFilePath_));
  if (!client_) return false;
  return ConnectInTurn(*client_, this);
}

KvResult CPhilipsHueDeviceEnum::GetDeviceInfo(KvU32 index, DeviceInfoRecord* out) {
  return GuardHostCall([&] {
    if (index != 0 || out == nullptr) return E_FAIL;
    std::lock_guard lock(lock_);
    if (!ConnectForEnumeration() || !client_) return E_FAIL;
    const std::shared_ptr<huestream::Bridge> bridge = client_->GetActiveBridge();
    out->deviceType = deviceType_;
    // Without an active bridge the id is empty, which gives serial 0, and the call still succeeds.
    out->serialNumber = BridgeIdToSerial(bridge ? bridge->GetId() : std::string());
    out->deviceId = KvFeature::DeviceId0301;
    return S_OK;
  });
}

KvResult CPhilipsHueDeviceEnum::ValidateDeviceId(const DeviceId* id, KvU32* out) {
  return GuardHostCall([&] { return ValidateKvDeviceId(id, out); });
}

KvResult CPhilipsHueDeviceEnum::OpenDevice(const DeviceId*, IKvDeviceControl**) { return E_FAIL; }

void* CKv0301Enum::Destroy(unsigned int flags) { return DestroyObject(this, flags); }

KvResult CKv0301Enum::Init(KvU32 deviceType) {
  deviceType_ = deviceType;
  return S_OK;
}

const SupportedDeviceInfo* CKv0301Enum::GetSupportedDevices(KvU32* count) {
  if (count != nullptr) *count = kDescriptor0301.supportedDeviceCount;
  return kDescriptor0301.supportedDevices;
}

KvResult CKv0301Enum::OpenDevice(const DeviceId* id, IKvDeviceControl** out) {
  return GuardHostCall([&] {
    if (out == nullptr) return E_FAIL;
    DeviceInformationBlock information{};
    KvU32 validated = 0;
    const KvResult valid = ValidateDeviceId(id, &validated);
    if (valid < 0) return valid;
    static_assert(sizeof(validated) <= sizeof(information));
    // The validated value is 0x03014718, so the block starts with the bytes 18 47 01 03 in
    // little-endian order and stays zero after them.
    std::memcpy(information.data(), &validated, sizeof(validated));  // vendor, then product

    DestroyPtr<CKv0301DeviceAccess> device(new (std::nothrow) CPhilipsHueDevice());
    if (!device) return E_FAIL;
    DestroyPtr<CKvDeviceControl> control = CreateDeviceControl();
    if (!control) return E_FAIL;
    if (control->Init() < 0) return E_FAIL;
    // The device goes to the control before Open, which may need it. *out is written only once
    // Open has succeeded, so a failure at any step leaves it as it was.
    control->AttachDevice(std::move(device));
    if (control->Open(&kDescriptor0301, id, &information) < 0) return E_FAIL;
    *out = control.release();
    return S_OK;
  });
}

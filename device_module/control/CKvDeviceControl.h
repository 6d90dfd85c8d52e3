#pragma once
// The control that the host receives when it opens the device. It owns the device and one feature object
// per feature group, built from the device descriptor at Open, and routes every feature request to the
// group named by the upper 16 bits of the feature id. It also keeps the host's event listeners.
//
// Life: created by CreateDeviceControl, then Init, AttachDevice, Open; the host uses it and destroys it
// through slot 0. Host threads may call in at once after Open: feature requests take no lock here (the
// groups and the device guard what they share); the lock guards the listeners only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "device_module/DestroySlot.h"
#include "device_module/device/CKv0301DeviceAccess.h"
#include "device_module/device/CKvDeviceAccess.h"
#include "device_module/features/FeatureTables.h"
#include "include/KvDevice.h"
#include "platform/CriticalSection.h"

class CDebugLog;
class CEventNotifyWorker;
class CFeature;
class CFeatureAsync;

// The device information block that the enumerator hands to Open: the validated vendor and product ids,
// the rest zero; read by no operation of this device.
using DeviceInformationBlock = std::array<uint8_t, 1044>;

class CKvDeviceControl : public IKvDeviceControl {
 public:
  CKvDeviceControl();
  CKvDeviceControl(const CKvDeviceControl&) = delete;
  CKvDeviceControl& operator=(const CKvDeviceControl&) = delete;

  // IKvDeviceControl, slots 1 to 9.
  KvResult GetFeatureGroupInfoByIndex(KvU32 index, FeatureGroupInfo* out) override;
  KvResult GetFeatureGroupInfo(KvU32 groupId, FeatureGroupInfo* out) override;
  KvResult GetFeatureInfoByIndex(KvU32 index, KvU32 groupId, FeatureInfo* out) override;
  KvResult GetFeatureInfo(KvU32 featureId, FeatureInfo* out) override;
  KvResult GetFeatureParam(KvU32 featureId, KvU32 kind, FeatureValueHeader* value) override;
  KvResult SetFeatureValue(KvU32 featureId, FeatureValueHeader* value) override;
  KvResult GetFeatureValue(KvU32 featureId, FeatureValueHeader* value) override;
  KvResult RegisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener, void** handle) override;
  KvResult UnregisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener) override;

  // Slot 10: creates the debug switch (reading its setting), the event worker with its thread-pool work,
  // and the asynchronous worker. A failed allocation leaves that member empty.
  virtual KvResult Init();
  // Slot 11: keeps the descriptor and copies the ids, tells the device its update interval, and creates the
  // groups in descriptor order. A group whose factory fails is missing; the result is still S_OK.
  virtual KvResult Open(const DeviceDescriptor* descriptor, const DeviceId* deviceId,
                        const DeviceInformationBlock* deviceInformation);
  // Slot 12: delivers an event to the listeners of the id, then to those of its group-wide id; queued
  // through the event worker when `queued` is non-zero, else on the calling thread. E_FAIL without
  // listeners.
  virtual KvResult NotifyEvent(uint32_t featureId, uint32_t eventType, const void* data, uint32_t size,
                               uint32_t queued);

  // Hands the control its device, between Init and Open. The control owns it from then on.
  void AttachDevice(DestroyPtr<CKv0301DeviceAccess> device);

  [[nodiscard]] CFeature* FindFeatureGroup(uint32_t groupId) const;
  [[nodiscard]] const FeatureParamList* FindParamList(uint32_t featureId) const;
  // The supported-device record that Open found; null before Open or when there was none.
  [[nodiscard]] const SupportedDeviceInfo* GetSupportedDeviceInfo() const { return supportedDevice_; }

  [[nodiscard]] CKvDeviceAccess* device() const { return device_.get(); }
  // The same device, with the light operations of product 0301; null before AttachDevice.
  [[nodiscard]] CKv0301DeviceAccess* device0301() const { return device0301_; }
  [[nodiscard]] const DeviceId& deviceId() const { return deviceId_; }
  [[nodiscard]] const DeviceDescriptor* descriptor() const { return descriptor_; }
  [[nodiscard]] CDebugLog* debugLog() const { return debugLog_.get(); }

 protected:
  ~CKvDeviceControl();

  // Stops the asynchronous worker, then closes and deletes the event worker that it reports to, then
  // deletes the asynchronous worker. The most derived destructor calls it first, so that no worker runs
  // into a half-destroyed control; calling it again does nothing.
  void StopWorkers();

  // Queues sets that ask for it (bit 0 of the request flags). Nothing in this system switches it on.
  void SetAsyncMode(bool on) { asyncMode_ = on; }

 private:
  [[nodiscard]] const SupportedDeviceInfo* FindSupportedDeviceInfo() const;
  // The group of a request into the host's value buffer: null, with the result to give in `refusal`, when
  // the id has no group or record (E_FAIL), there is no buffer (E_FAIL), or its size word is below the
  // feature's value size (E_INVALIDARG).
  CFeature* GroupForValue(uint32_t featureId, const FeatureValueHeader* value, KvResult& refusal) const;

  DeviceId deviceId_{};
  DeviceInformationBlock deviceInformation_{};
  const DeviceDescriptor* descriptor_ = nullptr;
  const SupportedDeviceInfo* supportedDevice_ = nullptr;
  DestroyPtr<CKvDeviceAccess> device_;
  CKv0301DeviceAccess* device0301_ = nullptr;
  std::unique_ptr<CEventNotifyWorker> eventWorker_;
  std::map<uint32_t, std::unique_ptr<CFeature>> groups_;
  std::multimap<uint32_t, IKvDeviceEventListener*> listeners_;
  std::map<uint32_t, const FeatureParamList*> paramLists_;
  platform::CriticalSection lock_;
  std::unique_ptr<CFeatureAsync> async_;
  bool asyncMode_ = false;
  std::unique_ptr<CDebugLog> debugLog_;
};

// The object the host receives: a control class made final, with its slot 0.
template <class Control>
class CKv0301Control final : public Control {
 public:
  ~CKv0301Control() { this->StopWorkers(); }
  void* Destroy(unsigned int flags) override { return DestroyObject(this, flags); }
};

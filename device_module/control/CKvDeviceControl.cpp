/*
 * Routes the host's feature requests to group objects and spreads device events over the
 * registered listeners. Open fills the maps of groups and parameter lists from the descriptor;
 * later requests look their group up there, and the value calls first check the host's buffer
 * against the feature's record. Listeners live in a multimap under the recursive lock, and
 * NotifyEvent either runs them directly or passes them to the event worker. Host calls run inside
 * GuardHostCall, which turns an exception into E_FAIL.
 */
#include "device_module/control/CKvDeviceControl.h"

#include <mutex>
#include <new>
#include <vector>

#include "device_module/Boundary.h"
#include "device_module/control/CDebugLog.h"
#include "device_module/features/CFeature.h"
#include "device_module/workers/CEventNotifyWorker.h"
#include "device_module/workers/CFeatureAsync.h"

namespace {

// For feature 0x00050003 the group is 5 and the group-wide id is 0x00050000; a listener registered
// under the latter receives the events of the whole group.
constexpr uint32_t GroupOf(uint32_t featureId) { return featureId >> 16; }
constexpr uint32_t GroupWideId(uint32_t featureId) { return featureId & 0xFFFF0000u; }

}  // namespace

CKvDeviceControl::CKvDeviceControl() = default;

CKvDeviceControl::~CKvDeviceControl() {
  StopWorkers();
  // Every group is uninitialised before any is deleted, and the device goes after them all, so
  // Uninit still finds the other groups and the device in place.
  for (auto& [id, group] : groups_) group->Uninit();
  groups_.clear();
  device0301_ = nullptr;
  device_.reset();
  debugLog_.reset();
}

void CKvDeviceControl::StopWorkers() {
  if (async_) async_->Stop();
  if (eventWorker_) {
    eventWorker_->Close();
    eventWorker_.reset();
  }
  async_.reset();
}

KvResult CKvDeviceControl::Init() {
  return GuardHostCall([&] {
    // Drops a device attached earlier, which is why AttachDevice has to follow Init.
    device0301_ = nullptr;
    device_.reset();
    eventWorker_.reset();
    asyncMode_ = false;
    debugLog_.reset(new (std::nothrow) CDebugLog());
    if (debugLog_) debugLog_->ReadSettings();
    eventWorker_.reset(new (std::nothrow) CEventNotifyWorker());
    if (eventWorker_) eventWorker_->Start();
    async_.reset(new (std::nothrow) CFeatureAsync());
    if (async_) async_->Start(this);
    return S_OK;
  });
}

void CKvDeviceControl::AttachDevice(DestroyPtr<CKv0301DeviceAccess> device) {
  // Taken before release() empties the argument. Both members then point to one object, which
  // device_ alone owns, so they must be set and cleared together.
  CKv0301DeviceAccess* typed = device.get();
  device_ = DestroyPtr<CKvDeviceAccess>(device.release());
  device0301_ = typed;
}

KvResult CKvDeviceControl::Open(const DeviceDescriptor* descriptor, const DeviceId* deviceId,
                                const DeviceInformationBlock* deviceInformation) {
  return GuardHostCall([&] {
    if (descriptor == nullptr || deviceId == nullptr || deviceInformation == nullptr) return E_FAIL;
    // The descriptor is kept by address, and supportedDevice_ and paramLists_ point into its
    // tables, so it must outlive the control. The two id blocks are copied and may go after the
    // call.
    descriptor_ = descriptor;
    deviceInformation_ = *deviceInformation;
    deviceId_ = *deviceId;

    supportedDevice_ = FindSupportedDeviceInfo();
    if (supportedDevice_ != nullptr && device_) {
      // An interval of zero in the record means 10. A refusal by the device is ignored and Open
      // carries on.
      const uint32_t interval = supportedDevice_->updateIntervalMs != 0 ? supportedDevice_->updateIntervalMs : 10;
      (void)device_->SetUpdateInterval(interval);
    }

    // Filled before the groups are made, because each factory receives this control and may
    // already ask it for a parameter list. A repeated feature id keeps the last list.
    for (uint32_t i = 0; i < descriptor->paramListCount; ++i) {
      paramLists_[descriptor->paramLists[i].featureId] = &descriptor->paramLists[i];
    }
    for (uint32_t i = 0; i < descriptor->groupCount; ++i) {
      const FeatureGroupRecord& record = descriptor->groups[i];
      CFeature* group = nullptr;
      if (record.factory == nullptr) continue;
      if (record.factory(this, descriptor->contexts, &record, &group) >= 0 && group != nullptr) {
        // The map takes ownership. A second record with the same group id replaces the first group
        // and deletes it.
        groups_[record.groupId].reset(group);
      }
    }
    return S_OK;
  });
}

// Picks the record for this product. A single record with the plain product id wins without asking
// the device; otherwise the edition decides, and the first plain match is the last resort. The
// descriptor must be set before the call.
const SupportedDeviceInfo* CKvDeviceControl::FindSupportedDeviceInfo() const {
  const SupportedDeviceInfo* records = descriptor_->supportedDevices;
  const uint32_t count = records != nullptr ? descriptor_->supportedDeviceCount : 0;
  if (count == 0) return nullptr;
  const uint32_t product = deviceId_.productId;

  const SupportedDeviceInfo* onlyMatch = nullptr;
  uint32_t matches = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].key == product) {
      onlyMatch = &records[i];
      ++matches;
    }
  }
  if (matches == 1) return onlyMatch;
  // Without a device there is no edition to ask for, so the first record is taken whatever its
  // key.
  if (!device_) return &records[0];

  uint8_t edition = 0;
  uint8_t layout = 0;
  if (device_->GetEditionAndLayout(&edition, &layout) >= 0) {
    // The edition sits above the 16 bits of the product: edition 2 of product 0x0301 looks for key
    // 0x20301.
    const uint32_t key = static_cast<uint32_t>(edition) << 16 | product;
    for (uint32_t i = 0; i < count; ++i) {
      if (records[i].key == key) return &records[i];
    }
  }
  // Reached when the device gave no edition or no record lists it.
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].key == product) return &records[i];
  }
  return nullptr;
}

CFeature* CKvDeviceControl::FindFeatureGroup(uint32_t groupId) const {
  const auto it = groups_.find(groupId);
  return it == groups_.end() ? nullptr : it->second.get();
}

const FeatureParamList* CKvDeviceControl::FindParamList(uint32_t featureId) const {
  const auto it = paramLists_.find(featureId);
  return it == paramLists_.end() ? nullptr : it->second;
}

KvResult CKvDeviceControl::GetFeatureGroupInfoByIndex(KvU32 index, FeatureGroupInfo* out) {
  return GuardHostCall([&] {
    if (index >= groups_.size()) return E_FAIL;
    // The map is sorted, so the index counts groups by ascending id, not in descriptor order, and
    // groups that could not be created take no index.
    return std::next(groups_.begin(), index)->second->GetGroupInfo(out);
  });
}

KvResult CKvDeviceControl::GetFeatureGroupInfo(KvU32 groupId, FeatureGroupInfo* out) {
  return GuardHostCall([&] {
    const CFeature* group = FindFeatureGroup(groupId);
    return group != nullptr ? group->GetGroupInfo(out) : E_FAIL;
  });
}

KvResult CKvDeviceControl::GetFeatureInfoByIndex(KvU32 index, KvU32 groupId, FeatureInfo* out) {
  return GuardHostCall([&] {
    const CFeature* group = FindFeatureGroup(groupId);
    return group != nullptr ? group->GetFeatureInfoByIndex(index, out) : E_FAIL;
  });
}

KvResult CKvDeviceControl::GetFeatureInfo(KvU32 featureId, FeatureInfo* out) {
  return GuardHostCall([&] {
    const CFeature* group = FindFeatureGroup(GroupOf(featureId));
    return group != nullptr ? group->GetFeatureInfo(featureId, out) : E_FAIL;
  });
}

CFeature* CKvDeviceControl::GroupForValue(uint32_t featureId, const FeatureValueHeader* value,
                                          KvResult& refusal) const {
  refusal = E_FAIL;
  CFeature* group = FindFeatureGroup(GroupOf(featureId));
  const FeatureRecord* record = group != nullptr ? group->FindFeatureInfo(featureId) : nullptr;
  if (record == nullptr || value == nullptr) return nullptr;
  // The size can be checked only after the record is found, since the record says how many bytes
  // the feature needs.
  if (!HoldsWholeValue(*record, *value)) {
    refusal = E_INVALIDARG;
    return nullptr;
  }
  return group;
}

KvResult CKvDeviceControl::GetFeatureParam(KvU32 featureId, KvU32 kind, FeatureValueHeader* value) {
  return GuardHostCall([&] {
    KvResult refusal = E_FAIL;
    const CFeature* group = GroupForValue(featureId, value, refusal);
    return group != nullptr ? group->GetFeatureParam(featureId, kind, value) : refusal;
  });
}

KvResult CKvDeviceControl::SetFeatureValue(KvU32 featureId, FeatureValueHeader* value) {
  return GuardHostCall([&] {
    KvResult refusal = E_FAIL;
    CFeature* group = GroupForValue(featureId, value, refusal);
    if (group == nullptr) return refusal;
    // Once queued, the result tells only whether the queue took the request, not how the set
    // itself went.
    if (asyncMode_ && async_ && (value->requestFlags & 1) != 0) return async_->QueueSetValue(featureId, value);
    return group->SetFeatureValue(featureId, value);
  });
}

KvResult CKvDeviceControl::GetFeatureValue(KvU32 featureId, FeatureValueHeader* value) {
  return GuardHostCall([&] {
    KvResult refusal = E_FAIL;
    CFeature* group = GroupForValue(featureId, value, refusal);
    return group != nullptr ? group->GetFeatureValue(featureId, value) : refusal;
  });
}

KvResult CKvDeviceControl::RegisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener, void** handle) {
  return GuardHostCall([&] {
    if (listener == nullptr || handle == nullptr) return E_FAIL;
    {
      std::lock_guard lock(lock_);
      // Added before the group enables the event, so that an event raised at once already finds
      // its listener. The same listener may be added twice for an id and is then called twice.
      listeners_.emplace(featureId, listener);
      *handle = listener;
    }
    CFeature* group = FindFeatureGroup(GroupOf(featureId));
    return group != nullptr ? group->EnableEvent(featureId) : E_FAIL;
  });
}

KvResult CKvDeviceControl::UnregisterEventListener(KvU32 featureId, IKvDeviceEventListener* listener) {
  return GuardHostCall([&] {
    if (listener == nullptr) return E_FAIL;
    bool wasLast = false;
    {
      std::lock_guard lock(lock_);
      auto [first, last] = listeners_.equal_range(featureId);
      if (first == last) return E_FAIL;
      for (auto it = first; it != last; ++it) {
        if (it->second != listener) continue;
        // NotifyEvent queues under the same lock, so no new event for this listener can slip in
        // between the cancelling and the removal.
        if (eventWorker_) eventWorker_->CancelEvents(listener, featureId);
        listeners_.erase(it);
        // One call removes one registration; a listener added twice stays until the second call.
        break;
      }
      // Listeners of the whole group also depend on this event: 0x00050003 stays enabled while one
      // is registered under 0x00050000.
      wasLast = listeners_.count(featureId) == 0 && listeners_.count(GroupWideId(featureId)) == 0;
    }
    if (!wasLast) return S_OK;
    CFeature* group = FindFeatureGroup(GroupOf(featureId));
    if (group == nullptr) return E_FAIL;
    group->DisableEvent(featureId);
    return S_OK;
  });
}

KvResult CKvDeviceControl::NotifyEvent(uint32_t featureId, uint32_t eventType, const void* data, uint32_t size,
                                       uint32_t queued) {
  return GuardHostCall([&] {
    KvResult result = E_FAIL;
    // Held while the listeners run, so removing a listener on another thread waits until this
    // delivery is over.
    std::lock_guard lock(lock_);
    // The listeners of the id, then those of its group, taken before any runs: a listener may remove
    // itself (on this thread, the lock is recursive) without upsetting the walk.
    std::vector<IKvDeviceEventListener*> targets;
    for (const uint32_t id : {featureId, GroupWideId(featureId)}) {
      auto [first, last] = listeners_.equal_range(id);
      for (auto it = first; it != last; ++it) targets.push_back(it->second);
    }
    for (IKvDeviceEventListener* listener : targets) {
      if (queued != 0) {
        if (eventWorker_) result = eventWorker_->QueueEvent(listener, featureId, eventType, data, size);
      } else {
        const KvResult delivered = listener->OnEvent(featureId, eventType, data, size);
        // One listener that accepts the event is enough for success; a later failure does not
        // overwrite it, and failures alone end as E_FAIL.
        if (delivered >= 0) result = delivered;
      }
    }
    return result;
  });
}

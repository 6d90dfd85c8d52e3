#include "device_module/workers/CFeatureAsync.h"

#include <cstring>
#include <mutex>

#include "device_module/control/CDebugLog.h"
#include "device_module/control/CKvDeviceControl.h"
#include "device_module/features/CFeature.h"

namespace {

constexpr uint32_t kImmediateGroup = 0x701;

}  // namespace

CFeatureAsync::~CFeatureAsync() { Close(); }

KvResult CFeatureAsync::Start(CKvDeviceControl* control) {
  control_ = control;
  return Create();
}

KvResult CFeatureAsync::QueueSetValue(uint32_t featureId, FeatureValueHeader* value) {
  if (control_ == nullptr || value == nullptr) return E_FAIL;
  FeatureInfo info{};
  const KvResult found = control_->GetFeatureInfo(featureId, &info);
  if (found < 0) return found;
  if (info.valueSize < sizeof(FeatureValueHeader)) return E_FAIL;

  if ((featureId >> 16) != kImmediateGroup && (info.valueType & 0x80000000u) == 0) {
    Request request{featureId, std::vector<uint32_t>((info.valueSize + 3) / 4)};
    std::memcpy(request.value.data(), value, info.valueSize);
    {
      std::lock_guard lock(lock_);
      queue_.push_back(std::move(request));
    }
    value->status = static_cast<uint32_t>(E_PENDING);
    value->reserved[0] = 0;
    Wake();
    return S_OK;
  }

  CFeature* group = control_->FindFeatureGroup(featureId >> 16);
  return group != nullptr ? group->SetFeatureValue(featureId, value) : E_FAIL;
}

KvResult CFeatureAsync::Wake() {
  std::lock_guard lock(lock_);
  if (!running_) {
    running_ = true;
    Submit();
  }
  return S_OK;
}

KvResult CFeatureAsync::Run() {
  CDebugLog* debugLog = control_ != nullptr ? control_->debugLog() : nullptr;
  if (debugLog != nullptr) debugLog->Print("CFeatureAsync Worker Start...\n");
  std::unique_lock lock(lock_);
  while (!queue_.empty()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();

    auto* value = reinterpret_cast<FeatureValueHeader*>(request.value.data());
    value->status = 0;
    CFeature* group = control_ != nullptr ? control_->FindFeatureGroup(request.featureId >> 16) : nullptr;
    const KvResult result = group != nullptr ? group->SetFeatureValue(request.featureId, value) : E_FAIL;
    if (value->status != static_cast<uint32_t>(E_PENDING)) {
      value->status = static_cast<uint32_t>(result);
      value->reserved[0] = 0;
      if (control_ != nullptr) control_->NotifyEvent(request.featureId, kCompletionEvent, value, 4, 0);
    }
    lock.lock();
  }
  running_ = false;
  lock.unlock();
  if (debugLog != nullptr) debugLog->Print("CFeatureAsync Worker End...\n");
  return S_OK;
}

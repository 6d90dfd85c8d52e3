#include "device_module/features/CFeature.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device_module/control/CKvDeviceControl.h"

namespace {

// A parameter value as the caller receives it: the feature's size and type, the entry's number at byte 24
// and zeros up to the feature's value size. The static lists hold one-word values only.
void WriteParamValue(const FeatureRecord& record, const FeatureParamEntry& entry, void* out) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::memset(bytes, 0, record.info.valueSize);
  std::memcpy(bytes, &entry.value, std::min<size_t>(sizeof(entry.value), record.info.valueSize));
  auto* header = static_cast<FeatureValueHeader*>(out);
  header->size = record.info.valueSize;
  header->valueType = record.info.valueType;
}

}  // namespace

KvResult CFeature::Init(CKvDeviceControl* control, const FeatureContextInfo* /*contexts*/,
                        const FeatureGroupRecord* group) {
  if (control == nullptr || group == nullptr || (group->featureCount > 0 && group->firstFeature == nullptr)) {
    return E_FAIL;
  }
  control_ = control;
  device_ = control->device();
  group_ = group;
  for (uint32_t i = 0; i < group->featureCount; ++i) {
    const FeatureRecord& record = group->firstFeature[i];
    std::span<const FeatureParamEntry> params(record.params, record.params ? record.paramCount : 0);
    // A list of the descriptor takes the place of the record's own; the shared record stays unchanged.
    if (const FeatureParamList* list = control->FindParamList(record.info.featureId)) {
      params = std::span<const FeatureParamEntry>(list->entries, list->entries ? list->entryCount : 0);
    }
    features_[record.info.featureId] = IndexedFeature{&record, params};
  }
  RegisterGetHandlers();
  RegisterSetHandlers();
  return S_OK;
}

KvResult CFeature::GetGroupInfo(FeatureGroupInfo* out) const {
  if (out == nullptr || group_ == nullptr) return E_FAIL;
  out->groupId = group_->groupId;
  std::memcpy(out->name, group_->name, sizeof(out->name));
  return S_OK;
}

KvResult CFeature::GetFeatureInfoByIndex(uint32_t index, FeatureInfo* out) const {
  if (out == nullptr || index >= features_.size()) return E_FAIL;
  *out = std::next(features_.begin(), index)->second.record->info;
  return S_OK;
}

KvResult CFeature::GetFeatureInfo(uint32_t featureId, FeatureInfo* out) const {
  const FeatureRecord* record = FindFeatureInfo(featureId);
  if (out == nullptr || record == nullptr) return E_FAIL;
  *out = record->info;
  return S_OK;
}

const FeatureRecord* CFeature::FindFeatureInfo(uint32_t featureId) const {
  const auto it = features_.find(featureId);
  return it == features_.end() ? nullptr : it->second.record;
}

const FeatureParamEntry* CFeature::FindParamEntry(uint32_t kind, uint32_t featureId, uint32_t n) const {
  const auto it = features_.find(featureId);
  if (it == features_.end()) return nullptr;
  for (const FeatureParamEntry& entry : it->second.params) {
    if (entry.kind != kind) continue;
    if (n == 0) return &entry;
    --n;
  }
  return nullptr;
}

KvResult CFeature::GetFeatureParam(uint32_t featureId, uint32_t kind, FeatureValueHeader* value) const {
  const FeatureRecord* record = FindFeatureInfo(featureId);
  if (record == nullptr || value == nullptr) return E_FAIL;
  if (record->info.valueType == kValueTypeSizedWord && value->size != record->info.valueSize) {
    return E_INVALIDARG;
  }
  if (kind != KvFeature::ParamAllowedValue) {
    const FeatureParamEntry* entry = FindParamEntry(kind, featureId, 0);
    if (entry == nullptr) return E_FAIL;
    WriteParamValue(*record, *entry, value);
    return S_OK;
  }

  // Allowed values: the caller's buffer names the last one it received; it gets the next one.
  value->size = record->info.valueSize;
  value->valueType = record->info.valueType;
  std::vector<unsigned char> candidate(record->info.valueSize);
  for (uint32_t k = 0;; ++k) {
    const FeatureParamEntry* entry = FindParamEntry(kind, featureId, k);
    if (entry == nullptr) break;
    WriteParamValue(*record, *entry, candidate.data());
    if (std::memcmp(candidate.data(), value, candidate.size()) != 0) continue;
    const FeatureParamEntry* next = FindParamEntry(kind, featureId, k + 1);
    if (next == nullptr) return E_FAIL;  // the end of the enumeration
    WriteParamValue(*record, *next, value);
    return S_OK;
  }
  const FeatureParamEntry* first = FindParamEntry(kind, featureId, 0);
  if (first == nullptr) return E_FAIL;
  WriteParamValue(*record, *first, value);
  return S_OK;
}

const CFeature::Handler* CFeature::PrepareRequest(const std::map<uint32_t, Handler>& handlers, uint32_t featureId,
                                                  FeatureValueHeader* value, const FeatureRecord** record) const {
  *record = FindFeatureInfo(featureId);
  if (*record == nullptr || value == nullptr) return nullptr;
  const auto handler = handlers.find(featureId);
  if (handler == handlers.end()) return nullptr;
  value->valueType = (*record)->info.valueType;
  return &handler->second;
}

KvResult CFeature::SetFeatureValue(uint32_t featureId, FeatureValueHeader* value) {
  const FeatureRecord* record = nullptr;
  const Handler* handler = PrepareRequest(setHandlers_, featureId, value, &record);
  return handler != nullptr ? InvokeSetHandler(*handler, *record, value) : E_FAIL;
}

KvResult CFeature::GetFeatureValue(uint32_t featureId, FeatureValueHeader* value) {
  const FeatureRecord* record = nullptr;
  const Handler* handler = PrepareRequest(getHandlers_, featureId, value, &record);
  return handler != nullptr ? InvokeGetHandler(*handler, *record, value) : E_FAIL;
}

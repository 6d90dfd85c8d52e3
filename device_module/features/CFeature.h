#pragma once
// The base of the objects that serve one feature group each. It indexes the group's feature records by id,
// answers the host's information and parameter requests from them, and turns get and set requests into
// calls of the handler registered for the feature.
//
// The maps are filled once in Init and only read afterwards, so host threads may call in at once; what a
// handler touches is the handler's own concern.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <span>

#include "device_module/features/FeatureTables.h"
#include "include/KvDevice.h"

class CKvDeviceAccess;
class CKvDeviceControl;

class CFeature {
 public:
  // A handler reads and writes the payload of a host buffer that is at least the record's value size.
  using Handler = std::function<KvResult(const FeatureRecord& record, FeatureValueHeader* value)>;

  CFeature() = default;
  CFeature(const CFeature&) = delete;
  CFeature& operator=(const CFeature&) = delete;
  virtual ~CFeature() = default;

  // Keeps the control, its device and the group (the contexts are read by no feature of this device);
  // indexes the group's records, each with the descriptor's parameter list for it when the control has
  // one, else its own; registers the handlers.
  virtual KvResult Init(CKvDeviceControl* control, const FeatureContextInfo* contexts, const FeatureGroupRecord* group);
  virtual KvResult Uninit() { return S_OK; }

  virtual KvResult GetGroupInfo(FeatureGroupInfo* out) const;
  // The index-th record in ascending id order.
  virtual KvResult GetFeatureInfoByIndex(uint32_t index, FeatureInfo* out) const;
  virtual KvResult GetFeatureInfo(uint32_t featureId, FeatureInfo* out) const;
  // Fills the caller's buffer (the feature's value size) with the feature's size and type, the entry's
  // number at byte 24 and zeros after it. Allowed values (kind 4) are enumerated one per call.
  virtual KvResult GetFeatureParam(uint32_t featureId, uint32_t kind, FeatureValueHeader* value) const;
  virtual KvResult SetFeatureValue(uint32_t featureId, FeatureValueHeader* value);
  virtual KvResult GetFeatureValue(uint32_t featureId, FeatureValueHeader* value);
  virtual KvResult EnableEvent(uint32_t /*featureId*/) { return S_OK; }
  virtual KvResult DisableEvent(uint32_t /*featureId*/) { return S_OK; }

  [[nodiscard]] const FeatureRecord* FindFeatureInfo(uint32_t featureId) const;
  // The n-th entry (from 0) of the given kind in the feature's parameter list, or null.
  [[nodiscard]] const FeatureParamEntry* FindParamEntry(uint32_t kind, uint32_t featureId, uint32_t n) const;

 protected:
  virtual void RegisterGetHandlers() {}
  virtual void RegisterSetHandlers() {}
  // Run the handler that a get or a set request found, on this object.
  virtual KvResult InvokeGetHandler(const Handler& handler, const FeatureRecord& record, FeatureValueHeader* value) {
    return handler(record, value);
  }
  virtual KvResult InvokeSetHandler(const Handler& handler, const FeatureRecord& record, FeatureValueHeader* value) {
    return handler(record, value);
  }
  void AddGetHandler(uint32_t featureId, Handler handler) { getHandlers_[featureId] = std::move(handler); }
  void AddSetHandler(uint32_t featureId, Handler handler) { setHandlers_[featureId] = std::move(handler); }

  // The record and the handler for the id, the record's value type written into the buffer; null when
  // the id has no record or no handler.
  const Handler* PrepareRequest(const std::map<uint32_t, Handler>& handlers, uint32_t featureId,
                                FeatureValueHeader* value, const FeatureRecord** record) const;

  [[nodiscard]] CKvDeviceAccess* device() const { return device_; }
  [[nodiscard]] CKvDeviceControl* control() const { return control_; }

 private:
  struct IndexedFeature {
    const FeatureRecord* record;
    std::span<const FeatureParamEntry> params;
  };

  CKvDeviceAccess* device_ = nullptr;
  CKvDeviceControl* control_ = nullptr;
  const FeatureGroupRecord* group_ = nullptr;
  std::map<uint32_t, IndexedFeature> features_;
  std::map<uint32_t, Handler> setHandlers_;
  std::map<uint32_t, Handler> getHandlers_;
};

// Creates a group object of type T, initialises it and hands it out; the shape every factory shares.
template <class T>
KvResult CreateFeatureGroup(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                            const FeatureGroupRecord* group, CFeature** out) {
  if (out == nullptr) return E_FAIL;
  std::unique_ptr<T> feature(new (std::nothrow) T());
  if (feature == nullptr) return E_FAIL;
  const KvResult result = feature->Init(control, contexts, group);
  if (result < 0) return result;
  *out = feature.release();
  return result;
}

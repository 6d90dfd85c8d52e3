#pragma once
// The general lighting group: it registers a handler for every lighting feature, each a virtual operation
// that the classes below override, and decides the selector of an LED request.

#include <cstdint>

#include "device_module/features/CFeature.h"

class CLighting : public CFeature {
 public:
  KvResult Init(CKvDeviceControl* control, const FeatureContextInfo* contexts,
                const FeatureGroupRecord* group) override;

 protected:
  // The plain LED ids that the device's own LED operations serve.
  [[nodiscard]] static bool IsBasicLed(uint32_t ledId);
  // 0 for a basic LED; else the request's selector when it is not 0, else 1 when the supported device asks
  // for it, else 0.
  [[nodiscard]] uint8_t SelectorFor(uint32_t ledId, uint8_t requested) const;
  [[nodiscard]] const SupportedDeviceInfo* supportedDevice() const { return supportedDevice_; }

  void RegisterGetHandlers() override;
  void RegisterSetHandlers() override;

  // Handlers; a feature whose handler no class below provides answers E_FAIL.
  virtual KvResult OnGetLedType(const FeatureRecord&, FeatureValueHeader*) { return S_OK; }
  virtual KvResult OnSetLedType(const FeatureRecord&, FeatureValueHeader*) { return S_OK; }
  virtual KvResult OnGetState(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnSetState(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetBrightness(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnSetBrightness(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetEffect(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnSetEffect(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetCustomFrameInfo(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnSetCustomFrame(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetMapInputToFrame(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetNumRegion(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetEnumRegion(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetRegionInfo(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }
  virtual KvResult OnGetRegionLocationInfo(const FeatureRecord&, FeatureValueHeader*) { return E_FAIL; }

 private:
  const SupportedDeviceInfo* supportedDevice_ = nullptr;
};

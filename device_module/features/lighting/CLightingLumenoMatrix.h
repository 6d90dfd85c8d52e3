#pragma once
// Lighting of a strip of individually addressed LEDs on a matrix: the on/off state and the effect query.
// The state of the whole device (LED id 0) is kept here; switching it drives the brightness.

#include <atomic>
#include <cstdint>

#include "device_module/features/lighting/CLightingMatrix.h"

class CLightingLumenoMatrix : public CLightingMatrix {
 protected:
  KvResult OnGetState(const FeatureRecord& record, FeatureValueHeader* value) override;
  // Switching on restores the stored level (100 percent after initialisation), switching off sets level 0.
  KvResult OnSetState(const FeatureRecord& record, FeatureValueHeader* value) override;
  KvResult OnGetEffect(const FeatureRecord& record, FeatureValueHeader* value) override;

 private:
  std::atomic<uint32_t> storedState_{1};
  std::atomic<uint32_t> storedLevel_{100};
  std::atomic<bool> ledIdsAsked_{false};
  std::atomic<uint32_t> defaultLedId_{5};
};

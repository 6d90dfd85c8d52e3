#include "device_module/device/CPhilipsHueDevice.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device_module/DestroySlot.h"
#include "device_module/device/BridgeFilePath.h"
#include "device_module/features/FeatureTables.h"

namespace {

constexpr const char* kAppName = "KovanDevice";
constexpr const char* kEffectName = "SetColorManual";
constexpr uint32_t kStaticEffect = 1;

// The lights of the active bridge's selected group, in group order; none without either.
huestream::LightListPtr GroupLights(huestream::HueStream& client) {
  const std::shared_ptr<huestream::Bridge> bridge = client.GetActiveBridge();
  if (!bridge) return {};
  const std::shared_ptr<huestream::Group> group = bridge->GetSelectedGroup();
  if (!group) return {};
  return group->GetLights();
}

huestream::Color ColorOf(const uint8_t* rgb) {
  return huestream::Color(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1.0);
}

}  // namespace

CPhilipsHueDevice::CPhilipsHueDevice(HueClientMaker makeClient) : makeClient_(std::move(makeClient)) {}

CPhilipsHueDevice::~CPhilipsHueDevice() {
  const std::shared_ptr<huestream::HueStream> current = client();
  if (!current) return;
  // The host's release must never see an exception.
  try {
    current->RegisterFeedbackCallback(nullptr);
  } catch (...) {
  }
  EndClient(*current, this);
}

void* CPhilipsHueDevice::Destroy(unsigned int flags) { return DestroyObject(this, flags); }

std::shared_ptr<huestream::HueStream> CPhilipsHueDevice::client() const {
  std::lock_guard lock(clientLock_);
  return client_;
}

std::shared_ptr<huestream::HueStream> CPhilipsHueDevice::EnsureConnected() {
  if (std::shared_ptr<huestream::HueStream> existing = client()) return existing;
  std::lock_guard connecting(connectLock_);
  if (std::shared_ptr<huestream::HueStream> existing = client()) return existing;  // made meanwhile
  std::shared_ptr<huestream::HueStream> made = makeClient_(MakeHueClientConfig(kAppName, GetBridgeFilePath()));
  if (!made) return nullptr;
  // Other host threads wait above until the connection has ended, then use the same client.
  const bool connected = ConnectInTurn(*made, this);
  {
    std::lock_guard lock(clientLock_);
    client_ = made;
  }
  return connected ? made : nullptr;
}

KvResult CPhilipsHueDevice::Reconnect() {
  const std::shared_ptr<huestream::HueStream> current = client();
  if (!current) {
    // A first connection that another host thread made meanwhile answers with how it ended.
    const std::shared_ptr<huestream::HueStream> made = EnsureConnected();
    return made && IsConnectedForStreaming(*made) ? S_OK : E_FAIL;
  }
  std::lock_guard connecting(connectLock_);
  return ConnectInTurn(*current, this, /*stopFirst=*/true) ? S_OK : E_FAIL;
}

KvResult CPhilipsHueDevice::Disconnect() {
  if (const std::shared_ptr<huestream::HueStream> current = client()) StopOrLeaveStream(*current, this);
  return S_OK;
}

KvResult CPhilipsHueDevice::GetFirmwareVersion(uint8_t* major, uint8_t* minor, uint8_t* third, uint8_t* fourth) {
  if (major == nullptr || minor == nullptr || third == nullptr || fourth == nullptr) return E_FAIL;
  *major = 1;
  *minor = 0;
  *third = 0;
  *fourth = 0;
  return S_OK;
}

KvResult CPhilipsHueDevice::GetEditionAndLayout(uint8_t* edition, uint8_t* layout) {
  if (edition == nullptr || layout == nullptr) return E_FAIL;
  *edition = 0;
  *layout = 0;
  return S_OK;
}

KvResult CPhilipsHueDevice::GetSerialNumber(char* buffer, uint8_t* capacityThenLength) {
  if (buffer == nullptr || capacityThenLength == nullptr) return E_FAIL;
  const std::shared_ptr<huestream::HueStream> connected = EnsureConnected();
  if (!connected) return E_FAIL;
  const std::shared_ptr<huestream::Bridge> bridge = connected->GetActiveBridge();
  const std::string id = bridge ? bridge->GetId() : std::string();
  const size_t capacity = *capacityThenLength;
  *capacityThenLength = static_cast<uint8_t>(std::min<size_t>(id.size(), 0xFF));
  if (capacity <= id.size()) return E_FAIL;
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return S_OK;
}

KvResult CPhilipsHueDevice::NumberLights(huestream::HueStream& client, uint32_t* ids, uint32_t& count) {
  const uint32_t room = count;
  uint32_t n = 0;
  const huestream::LightListPtr lights = GroupLights(client);
  std::lock_guard lock(lightsLock_);
  if (lights) {
    for (const std::shared_ptr<huestream::Light>& light : *lights) {
      if (!light) continue;
      HueLedEntry& entry = lights_[light->GetId()];  // a new light: factor 1, black
      entry.ledId = KvFeature::FirstLedId + n;
      if (n < room && ids != nullptr) ids[n] = entry.ledId;
      ++n;
    }
  }
  count = n;
  return room < n ? E_FAIL : S_OK;
}

KvResult CPhilipsHueDevice::GetLedIds(uint32_t* ids, uint32_t* count) {
  if (ids == nullptr || count == nullptr || *count == 0) return E_FAIL;
  const std::shared_ptr<huestream::HueStream> connected = EnsureConnected();
  if (!connected) return E_FAIL;
  return NumberLights(*connected, ids, *count);
}

huestream::ManualEffect& CPhilipsHueDevice::EnsureManualEffect(huestream::HueStream& client) {
  if (!effect_) {
    effect_ = std::make_shared<huestream::ManualEffect>(kEffectName, 0);
    client.AddEffect(effect_);
    effect_->Enable();
  }
  bool empty = false;
  {
    std::lock_guard lock(lightsLock_);
    empty = lights_.empty();
  }
  if (empty) {
    std::array<uint32_t, kLedRowLength> ids{};
    auto count = static_cast<uint32_t>(ids.size());
    NumberLights(client, ids.data(), count);
  }
  return *effect_;
}

void CPhilipsHueDevice::Apply(huestream::ManualEffect& effect, const std::string& lightId, const HueLedEntry& entry) {
  const huestream::Color& stored = entry.color;
  effect.SetColor(lightId, huestream::Color(stored.GetR() * entry.factor, stored.GetG() * entry.factor,
                                            stored.GetB() * entry.factor, stored.GetAlpha()));
}

KvResult CPhilipsHueDevice::ColourLeds(const LedColour& colour) {
  const std::shared_ptr<huestream::HueStream> connected = EnsureConnected();
  if (!connected) return E_FAIL;
  const huestream::LightListPtr lights = GroupLights(*connected);
  MixerLock mixer(*connected);
  huestream::ManualEffect& effect = EnsureManualEffect(*connected);
  if (!lights) return S_OK;
  std::lock_guard lock(lightsLock_);
  for (const std::shared_ptr<huestream::Light>& light : *lights) {
    if (!light) continue;
    const auto found = lights_.find(light->GetId());
    if (found == lights_.end()) continue;
    const LedStep step = colour(found->second);
    if (step == LedStep::Skip) continue;
    Apply(effect, light->GetId(), found->second);
    if (step == LedStep::ColourAndStop) break;
  }
  return S_OK;
}

KvResult CPhilipsHueDevice::SetLumenoFrameRow(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t columnCount,
                                              const uint8_t* rgb) {
  if (rgb == nullptr && columnCount != 0) return E_FAIL;
  return ColourLeds([&](HueLedEntry& entry) {
    const uint32_t index = entry.ledId - KvFeature::FirstLedId;
    if (entry.ledId < KvFeature::FirstLedId || index >= columnCount) return LedStep::Skip;
    entry.color = ColorOf(rgb + 3 * index);
    return LedStep::Colour;
  });
}

KvResult CPhilipsHueDevice::SetStaticColor(uint32_t ledId, uint32_t effectCode, uint32_t, uint8_t, uint32_t colorCount,
                                           const uint8_t* rgb) {
  if (effectCode != kStaticEffect || colorCount != 1 || rgb == nullptr) return E_FAIL;
  return ColourLeds([&](HueLedEntry& entry) {
    if (ledId != 0 && entry.ledId != ledId) return LedStep::Skip;
    entry.color = ColorOf(rgb);
    // Only a request for one light ends here; every light is meant when the id is 0, also lights whose own
    // id is still 0.
    return ledId != 0 ? LedStep::ColourAndStop : LedStep::Colour;
  });
}

KvResult CPhilipsHueDevice::SetLightBrightness(uint32_t ledId, uint8_t level) {
  const std::shared_ptr<huestream::HueStream> connected = EnsureConnected();
  if (!connected) return E_FAIL;
  const double factor = level / 255.0;
  const huestream::LightListPtr lights = GroupLights(*connected);
  MixerLock mixer(*connected);
  huestream::ManualEffect& effect = EnsureManualEffect(*connected);
  if (!lights) return E_FAIL;
  bool handled = false;
  std::lock_guard lock(lightsLock_);
  for (const std::shared_ptr<huestream::Light>& light : *lights) {
    if (!light) continue;
    auto found = lights_.find(light->GetId());
    if (found == lights_.end()) {
      HueLedEntry entry;
      entry.ledId = 0;
      entry.factor = factor;
      lights_.emplace(light->GetId(), entry);
      continue;
    }
    if (ledId != 0 && found->second.ledId != ledId) continue;
    found->second.factor = factor;
    Apply(effect, light->GetId(), found->second);
    handled = true;
    // Only a request for one light ends here; every light is meant when the id is 0, also lights
    // whose own id is still 0.
    if (ledId != 0 && found->second.ledId == ledId) break;
  }
  return handled ? S_OK : E_FAIL;
}

KvResult CPhilipsHueDevice::GetLightBrightness(uint32_t ledId, uint8_t* level) {
  if (level == nullptr) return E_FAIL;
  const std::shared_ptr<huestream::HueStream> connected = EnsureConnected();
  if (!connected) return E_FAIL;
  const huestream::LightListPtr lights = GroupLights(*connected);
  MixerLock mixer(*connected);  // the render thread writes the mixed colours under it
  EnsureManualEffect(*connected);
  if (!lights) return E_FAIL;
  std::lock_guard lock(lightsLock_);
  for (const std::shared_ptr<huestream::Light>& light : *lights) {
    if (!light) continue;
    const auto found = lights_.find(light->GetId());
    if (found == lights_.end() || (ledId != 0 && found->second.ledId != ledId)) continue;
    const double brightness = std::clamp(light->GetColor().GetCurrentBrightness(), 0.0, 1.0);
    *level = static_cast<uint8_t>(brightness * 255);
    return S_OK;
  }
  return E_FAIL;
}

#pragma once
// The device behind the control: the lights of the bridge's selected entertainment group, one LED each in
// group order (LED FirstLedId + n for the n-th light). Host colours, brightness levels and frame rows
// become colours of one manual effect, "SetColorManual", that the client streams to the lights.
//
// The device makes its own client on the first operation that needs the bridge and connects it there,
// blocking that call; the client is kept even when that connection fails, and later operations go on
// without connecting again until Reconnect.
//
// Several clients of the process (devices and enumerators) may stream the same group; they connect in turn
// and the bridge serves the one that connected last (StreamHolders). A device that goes or disconnects after
// another client took its group over ends only its own side.
//
// Threads: host threads may call at once. The first of them makes and connects the one client while the
// others wait for it. Colour operations hold the client's mixer lock; the light map has a lock of its own,
// always taken after the mixer's.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "client/model/Color.h"
#include "client/stream/ManualEffect.h"
#include "device_module/device/CKv0301DeviceAccess.h"
#include "device_module/device/HueClient.h"

class CPhilipsHueDevice final : public CKv0301DeviceAccess {
 public:
  explicit CPhilipsHueDevice(HueClientMaker makeClient = MakeHueClient);
  // Clears the feedback callback, stops streaming and shuts the client down. When another client of the
  // process took the group over after this one connected, the group is left streaming for it.
  ~CPhilipsHueDevice();

  void* Destroy(unsigned int flags) override;
  // 1.0.0.0, without the bridge.
  KvResult GetFirmwareVersion(uint8_t* major, uint8_t* minor, uint8_t* third, uint8_t* fourth) override;
  // The active bridge's id; E_FAIL when it does not fit the capacity (the length is written either way).
  KvResult GetSerialNumber(char* buffer, uint8_t* capacityThenLength) override;
  // Edition 0, layout 0, without the bridge.
  KvResult GetEditionAndLayout(uint8_t* edition, uint8_t* layout) override;
  // The row's colours go to the lights by LED index; the other arguments are not used.
  KvResult SetLumenoFrameRow(uint8_t selector, uint8_t ledIdByte, uint8_t row, uint8_t firstColumn, uint8_t lastColumn,
                             uint8_t columnCount, const uint8_t* rgb) override;

  KvResult GetLedIds(uint32_t* ids, uint32_t* count) override;
  // Reports the light's mixed brightness; changes nothing.
  KvResult GetLightBrightness(uint32_t ledId, uint8_t* level) override;
  KvResult SetLightBrightness(uint32_t ledId, uint8_t level) override;
  KvResult SetStaticColor(uint32_t ledId, uint32_t effect, uint32_t direction, uint8_t parameter, uint32_t colorCount,
                          const uint8_t* rgb) override;
  KvResult Reconnect() override;
  KvResult Disconnect() override;

  // The client, made and connected by the first call; null when that first connection failed (in that
  // call only: later calls find the client).
  std::shared_ptr<huestream::HueStream> EnsureConnected();

 private:
  struct HueLedEntry {
    uint32_t ledId = 0;
    double factor = 1.0;                         // brightness, 0 to 1
    huestream::Color color{0.0, 0.0, 0.0, 1.0};  // the last colour the host set
  };

  [[nodiscard]] std::shared_ptr<huestream::HueStream> client() const;
  // Under the mixer lock: the effect exists and is in the client; the light map is filled.
  huestream::ManualEffect& EnsureManualEffect(huestream::HueStream& client);
  // Numbers the group's lights into the light map; fills at most `room` ids.
  KvResult NumberLights(huestream::HueStream& client, uint32_t* ids, uint32_t& count);
  // Sets the light's effect colour: its stored colour scaled by its factor.
  static void Apply(huestream::ManualEffect& effect, const std::string& lightId, const HueLedEntry& entry);
  // Offers `colour` every light of the group that has an LED, in group order, under the mixer's lock and the
  // light map's; it sets the colours of the entries it takes. E_FAIL when not connected.
  enum class LedStep { Skip, Colour, ColourAndStop };
  using LedColour = std::function<LedStep(HueLedEntry& entry)>;
  KvResult ColourLeds(const LedColour& colour);

  const HueClientMaker makeClient_;
  std::mutex connectLock_;  // making, connecting and reconnecting the client
  mutable std::mutex clientLock_;
  std::shared_ptr<huestream::HueStream> client_;
  std::shared_ptr<huestream::ManualEffect> effect_;  // under the mixer lock
  std::mutex lightsLock_;
  std::map<std::string, HueLedEntry> lights_;  // by the light's id text
};

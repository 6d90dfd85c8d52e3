#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "client/connect/IBridgeHttpClient.h"
#include "client/model/Bridge.h"

namespace huestream {

// Switches and colours the selected group of the active bridge through its REST interface,
// outside streaming. Each operation sends one PUT to the group's action URL and reads no answer.
class IBasicGroupLightController {
 public:
  virtual ~IBasicGroupLightController() = default;
  virtual void SetActiveBridge(std::shared_ptr<Bridge> bridge) = 0;
  virtual void SetOn(bool on) = 0;
  virtual void SetBrightness(double brightness) = 0;
  virtual void SetColor(double x, double y) = 0;
  virtual void SetOnBrightnessColor(double brightness, double x, double y, bool leaveOnStateAlone) = 0;
  virtual void SetPreset(int32_t preset, bool leaveOnStateAlone) = 0;
  virtual void SetScene(const std::string& tag) = 0;
};

class BasicGroupLightController : public IBasicGroupLightController {
 public:
  explicit BasicGroupLightController(std::shared_ptr<IBridgeHttpClient> http);

  void SetActiveBridge(std::shared_ptr<Bridge> bridge) override;
  void SetOn(bool on) override;
  // 0..1, sent as a whole number of 254ths; not clamped.
  void SetBrightness(double brightness) override;
  void SetColor(double x, double y) override;
  void SetOnBrightnessColor(double brightness, double x, double y, bool leaveOnStateAlone) override;
  // One of four fixed colours and brightnesses, 0 to 3; another number does nothing.
  void SetPreset(int32_t preset, bool leaveOnStateAlone) override;
  void SetScene(const std::string& tag) override;

 private:
  void Send(const std::string& body);

  std::shared_ptr<IBridgeHttpClient> http_;
  std::shared_ptr<Bridge> bridge_;
  std::mutex mutex_;
};

}  // namespace huestream

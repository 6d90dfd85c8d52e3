/*
 * Turns simple light commands into JSON bodies and sends them as PUT requests to the selected
 * group of the active bridge. Each setter builds its body and passes it to Send, which drops it
 * when no bridge is set, or the bridge is not authorized or has no valid group. The mutex guards
 * the bridge pointer, which SetActiveBridge may replace between commands.
 */
#include "client/control/BasicGroupLightController.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

#include "client/model/Json.h"

namespace huestream {

namespace {

struct Preset {
  double x;
  double y;
  double brightness;
};

// The position is the preset number that SetPreset takes, so reordering the rows changes what
// callers get.
constexpr std::array<Preset, 4> kPresets = {{
    {0.5018, 0.4152, 0.567},
    {0.445, 0.4067, 1.0},
    {0.369, 0.3719, 1.0},
    {0.3143, 0.3301, 1.0},
}};

// Brightness in 254ths, halves away from zero.
int64_t Bri(double brightness) { return static_cast<int64_t>(std::llround(brightness * 254.0)); }

std::string Compact(const JsonNode& body) { return json::Write(body, false); }

}  // namespace

BasicGroupLightController::BasicGroupLightController(std::shared_ptr<IBridgeHttpClient> http)
    : http_(std::move(http)) {}

void BasicGroupLightController::SetActiveBridge(std::shared_ptr<Bridge> bridge) {
  std::lock_guard<std::mutex> lock(mutex_);
  bridge_ = std::move(bridge);
}

void BasicGroupLightController::Send(const std::string& body) {
  std::shared_ptr<Bridge> bridge;
  std::string url;
  {
    // Checks, pointer and URL are taken under one lock, so they all concern the same bridge even
    // if another is set meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bridge_ || !bridge_->IsAuthorized() || !bridge_->IsValidGroupSelected()) {
      return;
    }
    bridge = bridge_;
    url = bridge_->GetSelectedGroupActionUrl();
  }
  // Sent after the lock is released, so a slow call cannot block SetActiveBridge. The fifth
  // argument selects the overload that does not wait; being empty, it leaves the outcome
  // unreported.
  http_->ExecuteHttpRequest(bridge, "PUT", url, body, HttpResponseFunction());
}

void BasicGroupLightController::SetOn(bool on) {
  JsonNode body = JsonNode::object();
  body["on"] = on;
  Send(Compact(body));
}

void BasicGroupLightController::SetBrightness(double brightness) {
  JsonNode body = JsonNode::object();
  // For example, 0.567 gives 144.018 and is sent as 144; 1.0 is sent as 254.
  body["bri"] = Bri(brightness);
  Send(Compact(body));
}

void BasicGroupLightController::SetColor(double x, double y) {
  JsonNode body = JsonNode::object();
  body["xy"] = JsonNode::array({x, y});
  Send(Compact(body));
}

void BasicGroupLightController::SetOnBrightnessColor(double brightness, double x, double y, bool leaveOnStateAlone) {
  JsonNode body = JsonNode::object();
  // When the flag is set, the body has no "on" member and carries just brightness and colour.
  if (!leaveOnStateAlone) {
    body["on"] = true;
  }
  body["bri"] = Bri(brightness);
  body["xy"] = JsonNode::array({x, y});
  Send(Compact(body));
}

void BasicGroupLightController::SetPreset(int32_t preset, bool leaveOnStateAlone) {
  // Valid numbers are 0 to 3; -1 or 4 sends nothing. The test must precede the cast, which would
  // turn a negative number into a huge index.
  if (preset < 0 || preset >= static_cast<int32_t>(kPresets.size())) {
    return;
  }
  const Preset& chosen = kPresets[static_cast<size_t>(preset)];
  SetOnBrightnessColor(chosen.brightness, chosen.x, chosen.y, leaveOnStateAlone);
}

void BasicGroupLightController::SetScene(const std::string& tag) {
  JsonNode body = JsonNode::object();
  // By default nlohmann/json throws when it serialises invalid UTF-8, so the tag is converted
  // first.
  body["scene"] = json::ToValidUtf8(tag);
  Send(Compact(body));
}

}  // namespace huestream

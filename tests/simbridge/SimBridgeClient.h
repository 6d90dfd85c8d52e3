#pragma once

// Steers the simulated bridge (tools/bridge_sim) from a test of either build. The farm runs as a
// Linux program beside the test; this library talks to it over its control connection on
// 127.0.0.1, whose address the test launcher exports in KVHUE_SIMBRIDGE ("127.0.0.1:PORT").
// Independent of the client library on purpose: it shares none of its code.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace simbridge {

using Json = nlohmann::ordered_json;

class ControlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LightColour {
  uint16_t lightId = 0;
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

struct ReceivedFrame {
  uint64_t index = 0;
  int64_t monotonicUs = 0;  // arrival on the machine's monotonic clock (steady_clock of a Linux process)
  uint8_t sequence = 0;
  uint8_t colourSpace = 0;
  std::string transport;  // "dtls" or "udp"
  std::vector<LightColour> lights;
};

struct LoggedRequest {
  uint64_t index = 0;
  std::string scheme;  // "http" or "https"
  std::string method;
  std::string path;
  std::string body;
  std::string user;
  std::string reply;
  std::string fault;  // the fault that shaped the answer, if any
};

// A user that a bridge knows from the start, as if paired before.
struct PairedUser {
  std::string userName;
  std::string clientKey;  // 32 hexadecimal digits
};
// A fresh user name (40 characters) and client key, different on every call.
[[nodiscard]] PairedUser MakePairedUser();

class Farm;

// One bridge of the farm. Made by Farm::CreateBridge; the farm deletes it when the control
// connection that made it closes, so a crashed test leaves nothing behind.
class Bridge {
 public:
  [[nodiscard]] const std::string& id() const { return id_; }  // upper case, 16 hexadecimal digits
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] uint16_t httpPort() const { return httpPort_; }
  [[nodiscard]] uint16_t httpsPort() const { return httpsPort_; }
  [[nodiscard]] uint16_t streamPort() const { return streamPort_; }

  Json Describe();
  void Delete();
  void MoveTo(const std::string& address);
  // Leaves the network and comes back at the same address, keeping its users; no group streams after.
  void PowerOff();
  void PowerOn();
  void PressLinkButton(std::chrono::milliseconds howLong = std::chrono::seconds(30));
  void ReleaseLinkButton();
  void AddUser(const PairedUser& user, const std::string& deviceType = "KvHue#test");
  void Update(const Json& changes);  // "name", "api_version", "model_id", "light": {...}

  // Faults: "silent", "slow" ("delay_ms"), "garbage" ("raw", "body"), "busy" ("group",
  // "releasable"), "user_forgotten" ("user"), "certificate_changed", "https_closed",
  // "stream_port_dead", "handshake_loss" ("fraction", "seed"), "group_deleted" ("group"); "scope" limits the
  // HTTP ones to "http" or "https".
  void SetFault(const std::string& name, const Json& parameters = Json::object());
  void ClearFault(const std::string& name = "all");

  std::vector<LoggedRequest> Requests(uint64_t since = 0);
  void ClearRequests();
  Json StreamStatus();
  // `withLights` false leaves the colours out (for timing many frames).
  std::vector<ReceivedFrame> Frames(uint64_t since = 0, size_t max = 1000, bool withLights = true);
  std::map<uint16_t, LightColour> LastColours();
  void ClearFrames();
  // Waits until the bridge has accepted `count` frames in all (or `count` more, with `more`).
  [[nodiscard]] bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout, bool more = false);
  // Waits for the first frame from now on in which `lightId` (every light of the frame, when 0) has
  // this colour; the frame, or nothing after `timeout`.
  [[nodiscard]] std::optional<ReceivedFrame> WaitForColour(uint16_t lightId, uint16_t red, uint16_t green,
                                                           uint16_t blue, std::chrono::milliseconds timeout);
  // PEM texts: "leaf", "root" (empty when self-signed) and "served_chain".
  Json Certificates();

 private:
  friend class Farm;
  Bridge(Farm& farm, const Json& description);
  Json Command(Json request, std::chrono::milliseconds timeout = {});

  Farm* farm_;
  std::string id_;
  std::string address_;
  uint16_t httpPort_ = 0;
  uint16_t httpsPort_ = 0;
  uint16_t streamPort_ = 0;
};

// One control connection to the farm. Calls may come from any thread; they are served in turn.
class Farm {
 public:
  // Connects to KVHUE_SIMBRIDGE; throws ControlError when it is not set or cannot be reached.
  static std::unique_ptr<Farm> FromEnvironment();
  // True when KVHUE_SIMBRIDGE is set (a test can skip itself otherwise).
  [[nodiscard]] static bool Available();

  Farm(const std::string& host, uint16_t port);
  ~Farm();
  Farm(const Farm&) = delete;
  Farm& operator=(const Farm&) = delete;

  // Makes a bridge; every member of `settings` is optional (see tools/bridge_sim/README.md):
  // "id", "claims_id", "address", "http_port", "https_port", "stream_port", "name", "model_id",
  // "api_version", "lights", "groups", "scenes", "users", "certificate", "streaming_total".
  Bridge CreateBridge(Json settings = Json::object());

  // Sends one request and returns the answer, also when its "ok" is false. Throws ControlError
  // when the farm cannot be reached or does not answer within `timeout` (default 15 s).
  Json Call(const Json& request, std::chrono::milliseconds timeout = {});
  // As Call, but an answer whose "ok" is false throws ControlError with the farm's reason.
  Json Expect(const Json& request, std::chrono::milliseconds timeout = {});

 private:
  struct Connection;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace simbridge

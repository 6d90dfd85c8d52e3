#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "tools/bridge_sim/BridgeIdentity.h"
#include "tools/bridge_sim/BridgeModel.h"
#include "tools/bridge_sim/HttpListener.h"
#include "tools/bridge_sim/RestApi.h"
#include "tools/bridge_sim/StreamReceiver.h"

namespace bridgesim {

struct BridgePorts {
  uint16_t http = 80;
  uint16_t https = 443;
  uint16_t stream = 2100;
};

// One simulated bridge: its REST interface over HTTP and HTTPS, its streaming port, the faults a
// test has set, and the record of what it received.
class SimBridge : public HttpSite, public std::enable_shared_from_this<SimBridge> {
 public:
  SimBridge(boost::asio::io_context& io, BridgeModel model, BridgePorts ports, CertificateKind certificates,
            std::chrono::steady_clock::time_point epoch, std::mt19937_64& random);
  ~SimBridge() override;

  // Makes the certificate and binds every port; false with `error` when one cannot be had.
  [[nodiscard]] bool Start(std::string& error);
  void Stop();
  [[nodiscard]] bool MoveTo(const std::string& address, std::string& error);
  // Gone from the network (connections refused, datagrams unanswered) with its pairings kept; after
  // power on it answers at the same address again, with no group streaming, as after a restart.
  void PowerOff();
  [[nodiscard]] bool PowerOn(std::string& error);

  void PressLinkButton(std::chrono::milliseconds howLong);
  void ReleaseLinkButton();
  [[nodiscard]] bool SetFault(const Json& request, std::string& error);
  [[nodiscard]] bool ClearFault(const std::string& name, std::string& error);
  void ClearAllFaults();
  [[nodiscard]] bool Update(const Json& request, std::string& error);
  [[nodiscard]] bool AddUser(const Json& request, std::string& error);

  HttpPlan Plan(const HttpRequest& request) override;
  bool SilentBeforeHandshake() override;
  std::string BeforeHandshake() override;

  [[nodiscard]] const BridgeModel& model() const { return model_; }
  [[nodiscard]] const std::string& id() const { return model_.id; }
  [[nodiscard]] StreamReceiver& stream() { return *stream_; }
  [[nodiscard]] Json Describe() const;
  [[nodiscard]] Json Requests(uint64_t since) const;
  void ClearRequests();
  [[nodiscard]] Json Certificates() const;

 private:
  struct LoggedRequest {
    uint64_t index = 0;
    int64_t timeMs = 0;
    std::string scheme;
    std::string peer;
    std::string method;
    std::string path;
    std::string body;
    std::string user;
    std::string reply;
    std::string fault;
  };
  struct BusyFault {
    std::string group;
    std::string otherUser;
    bool releasable = false;
  };
  struct DeletedGroup {
    Group group;
    size_t position = 0;
  };
  enum class Scope { All, Http, Https };
  // The requests whose replies drip.
  struct DripFault {
    bool pairing = false;    // POST /api
    bool streamOn = false;   // PUT of a group's "stream": {"active": true}
    bool streamOff = false;  // PUT of a group's "stream": {"active": false}
    std::chrono::milliseconds interval{500};
    size_t length = 0;
    bool ccs = false;    // over HTTPS, plaintext ChangeCipherSpec records between the bytes
    size_t padding = 0;  // over HTTPS, each byte's record padded to a multiple of this
    Scope scope = Scope::All;
  };

  RestHooks MakeRestHooks();
  StreamHooks MakeStreamHooks();
  std::shared_ptr<boost::asio::ssl::context> TlsContext();
  void RebuildTlsContext();
  [[nodiscard]] bool LinkButtonPressed() const;
  [[nodiscard]] std::string RandomText(size_t length, const char* alphabet);
  [[nodiscard]] std::string DefaultGroup() const;
  void DropStreamsOf(const std::string& user, const std::string& reason);
  [[nodiscard]] int64_t NowMs() const;
  [[nodiscard]] bool InScope(Scope scope, bool tls) const;
  [[nodiscard]] Json FaultState() const;
  [[nodiscard]] bool Drips(const HttpRequest& request, const std::string& path) const;
  // For a group's PUT of "stream": {"active": X}, X; nothing for any other request.
  [[nodiscard]] static std::optional<bool> StreamSwitch(const HttpRequest& request, const std::string& path);

  boost::asio::io_context& io_;
  BridgeModel model_;
  BridgePorts ports_;
  CertificateKind certificateKind_;
  std::chrono::steady_clock::time_point epoch_;
  std::mt19937_64& random_;
  RestApi rest_;
  std::unique_ptr<BridgeIdentity> identity_;
  std::unique_ptr<BridgeIdentity> originalIdentity_;  // kept while "certificate changed" is set
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<HttpListener> http_;
  std::unique_ptr<HttpListener> https_;
  std::unique_ptr<StreamReceiver> stream_;
  std::chrono::steady_clock::time_point linkButtonUntil_{};

  bool silent_ = false;
  std::string handshakeNoise_;  // plaintext records before each HTTPS handshake
  Scope silentScope_ = Scope::All;
  std::optional<std::chrono::milliseconds> slow_;
  Scope slowScope_ = Scope::All;
  bool garbage_ = false;
  bool garbageRaw_ = false;
  std::string garbageBody_;
  Scope garbageScope_ = Scope::All;
  std::optional<int> garbageLeft_;  // so many more answers are garbage; none: every one
  // Switching a group's streaming off is refused: answered with this error type, or with the garbage
  // bytes when there is none, and not carried out.
  struct RefusedSwitchOff {
    std::optional<int> errorType;
  };
  std::optional<RefusedSwitchOff> switchOffRefused_;
  std::optional<BusyFault> busy_;
  std::optional<DripFault> drip_;
  bool usersForgotten_ = false;
  std::optional<DeletedGroup> deleted_;
  bool portDead_ = false;
  std::optional<std::chrono::milliseconds> helloVerifyStall_;
  bool httpsClosed_ = false;
  double handshakeLoss_ = 0.0;

  std::deque<LoggedRequest> requests_;
  uint64_t requestCount_ = 0;
};

}  // namespace bridgesim

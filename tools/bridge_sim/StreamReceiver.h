#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "tools/bridge_sim/BridgeModel.h"
#include "tools/bridge_sim/DtlsSession.h"
#include "tools/bridge_sim/FrameDecoder.h"

namespace bridgesim {

// What the streaming side asks of its bridge.
struct StreamHooks {
  // The key of `identity` when that user owns the active group; nullopt refuses the handshake.
  std::function<std::optional<std::vector<uint8_t>>(const std::string& identity)> keyFor;
  // The light ids of the active group, and its id; nullopt while no group streams.
  std::function<std::optional<std::pair<std::string, std::vector<uint16_t>>>()> activeGroup;
  // The session went quiet for too long: the bridge switches the group off, as a real one does.
  std::function<void()> idle;
};

struct FrameRecord {
  uint64_t index = 0;
  int64_t timeMs = 0;       // since the farm started
  int64_t monotonicUs = 0;  // the system's monotonic clock, comparable with other processes of the machine
  std::string transport;    // "dtls" or "udp"
  DecodedFrame frame;
};

struct SessionRecord {
  uint64_t index = 0;
  std::string peer;
  std::string identity;
  std::string group;
  std::string state;  // "handshaking", "established", "closed", "failed", "replaced"
  std::string endReason;
  std::string cipher;
  int64_t startedMs = 0;
  int64_t endedMs = 0;
  uint64_t frames = 0;
};

// The streaming port of one bridge: plain UDP frames and one DTLS session at a time, checked and
// recorded. Everything runs on the io_context's single thread.
class StreamReceiver {
 public:
  StreamReceiver(boost::asio::io_context& io, StreamHooks hooks, std::chrono::steady_clock::time_point epoch);
  ~StreamReceiver();
  StreamReceiver(const StreamReceiver&) = delete;
  StreamReceiver& operator=(const StreamReceiver&) = delete;

  [[nodiscard]] bool Start(const std::string& address, uint16_t port, std::string& error);
  void Stop();

  // Ends the DTLS session (the group was switched off, deleted or taken); `reason` is recorded.
  void DropSession(const std::string& reason);
  void SetDead(bool dead) { dead_ = dead; }
  void SetHandshakeLoss(double fraction, uint32_t seed);
  void SetIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
  // With an interval, the port never lets a handshake on: every other datagram is dropped, and the last peer
  // that said hello gets a new HelloVerifyRequest at once and then every interval, for as long as it keeps
  // saying hello. Without one, the port works again.
  void SetHelloVerifyStall(std::optional<std::chrono::milliseconds> interval);

  // Waits until `count` frames have been accepted in all, or `timeout` has passed; true when reached.
  boost::asio::awaitable<bool> WaitForFrames(uint64_t count, std::chrono::milliseconds timeout);
  // Waits for the first frame, from now on, that `matches`; nullopt when `timeout` passed first.
  boost::asio::awaitable<std::optional<FrameRecord>> WaitForFrame(std::function<bool(const FrameRecord&)> matches,
                                                                  std::chrono::milliseconds timeout);

  [[nodiscard]] uint64_t accepted() const { return accepted_; }
  [[nodiscard]] uint16_t port() const { return port_; }
  [[nodiscard]] Json Status() const;
  [[nodiscard]] Json Frames(uint64_t since, size_t max, bool withLights) const;
  [[nodiscard]] static Json FrameJson(const FrameRecord& record, bool withLights);
  [[nodiscard]] Json LastColours() const;
  void ClearRecords();

 private:
  struct Waiter {
    uint64_t target = 0;                              // a count of accepted frames, or
    std::function<bool(const FrameRecord&)> matches;  // a frame to look for
    std::optional<FrameRecord> found;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };

  void Receive();
  void OnDatagram(const boost::asio::ip::udp::endpoint& from, Datagram datagram);
  void OnPlainFrame(const Datagram& datagram);
  void OnDtlsDatagram(const boost::asio::ip::udp::endpoint& from, const Datagram& datagram);
  void Flush();
  void ArmRetransmit();
  void ArmIdleCheck();
  void OnStalledDatagram(const boost::asio::ip::udp::endpoint& from, const Datagram& datagram);
  void SendHelloVerifyRequest();
  void ArmHelloVerify();
  void EndSession(const std::string& state, const std::string& reason);
  void Accept(const std::string& transport, const Datagram& bytes, const std::vector<uint16_t>& lights);
  void Refuse(const std::string& why);
  [[nodiscard]] bool LoseDuringHandshake();
  [[nodiscard]] int64_t NowMs() const;
  [[nodiscard]] SessionRecord& CurrentRecord();

  boost::asio::io_context& io_;
  StreamHooks hooks_;
  std::chrono::steady_clock::time_point epoch_;
  DtlsServerContext dtls_;
  std::shared_ptr<boost::asio::ip::udp::socket> socket_;
  boost::asio::ip::udp::endpoint from_;
  std::vector<uint8_t> buffer_;
  uint16_t port_ = 0;

  std::unique_ptr<DtlsSession> session_;
  boost::asio::ip::udp::endpoint sessionPeer_;
  bool sessionCarriedData_ = false;
  std::chrono::steady_clock::time_point lastDatagram_;
  boost::asio::steady_timer retransmit_;
  boost::asio::steady_timer idleCheck_;
  std::chrono::milliseconds idleTimeout_{10000};
  std::chrono::milliseconds handshakeTimeout_{10000};

  bool dead_ = false;
  std::optional<std::chrono::milliseconds> helloVerifyInterval_;
  boost::asio::ip::udp::endpoint stalledPeer_;
  std::chrono::steady_clock::time_point stalledPeerHeard_;
  uint16_t stalledPeerRequests_ = 0;  // sent to the stalled peer; also the next request's numbers
  uint64_t helloVerifyRequests_ = 0;
  boost::asio::steady_timer helloVerifyTimer_;
  double loss_ = 0.0;
  std::mt19937 random_;

  uint64_t accepted_ = 0;
  uint64_t refused_ = 0;
  uint64_t datagramsDropped_ = 0;
  uint64_t handshakesOk_ = 0;
  uint64_t handshakesFailed_ = 0;
  uint64_t hellosRefused_ = 0;
  std::string lastError_;
  std::deque<FrameRecord> frames_;
  std::deque<SessionRecord> sessions_;
  uint64_t sessionCount_ = 0;
  std::map<uint16_t, std::pair<LightColour, uint8_t>> lastColours_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace bridgesim

/*
 * Receives a bridge's light stream on one UDP port, as plain frames or over DTLS, and keeps a
 * bounded history of frames and sessions. Receive passes a datagram to OnDatagram, which chooses
 * between the dead port, the stalled handshake, plain frames and DTLS; both frame paths end in
 * Accept. At most one session lives at a time, and its record is the last in the history until
 * EndSession completes it. The timers hold a weak pointer to the socket, so releasing it in Stop
 * silences them. Coroutines waiting for frames are woken by Accept, by their timeout or by Stop.
 */
#include "tools/bridge_sim/StreamReceiver.h"

#include <algorithm>
#include <initializer_list>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace bridgesim {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

// Only the history is bounded; accepted_ goes on counting, and frame indexes are never reused.
constexpr size_t kMaxFrameHistory = 20000;
constexpr size_t kMaxSessionHistory = 200;
// The idle timeout is tested at this step, so a session may outlive it by up to about a quarter of
// a second.
constexpr std::chrono::milliseconds kIdleCheckPeriod{250};

// A DTLS record header is 13 bytes long, so byte 13 is the first of the handshake message and the
// size must exceed 13. Checked are the handshake record type, version 1.2 or 1.0 (clients may put
// the older one on a first hello), and the client hello message type.
bool IsClientHello(const Datagram& d) {
  return d.size() > 13 && d[0] == 22 && d[1] == 0xFE && (d[2] == 0xFD || d[2] == 0xFF) && d[13] == 1;
}

// A HelloVerifyRequest that asks for a new cookie; `n` numbers both the record and the handshake message, as
// the client counts every request it takes.
Datagram HelloVerifyRequest(uint16_t n) {
  // The body is 2 + 1 + 32 = 35 bytes and the record 12 + 35 = 47, which makes 60 with the record
  // header. These fit in one byte, so the upper length bytes below can be constant zeros.
  constexpr uint8_t kCookieLength = 32;
  constexpr uint8_t kBodyLength = 2 + 1 + kCookieLength;
  constexpr uint8_t kRecordLength = 12 + kBodyLength;
  const auto high = static_cast<uint8_t>(n >> 8);
  const auto low = static_cast<uint8_t>(n);
  Datagram d;
  const auto append = [&d](std::initializer_list<uint8_t> bytes) { d.insert(d.end(), bytes); };
  append({22, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, high, low, 0, kRecordLength});  // record header, DTLS 1.2
  append({3, 0, 0, kBodyLength, high, low, 0, 0, 0, 0, 0, kBodyLength});    // handshake header, one fragment
  append({0xFE, 0xFD, kCookieLength});                                      // server version, cookie
  // The cookie changes with n: request 0 starts at 0, request 1 at 7, wrapping at 256. A repeated
  // cookie would not ask for anything new.
  for (uint8_t i = 0; i < kCookieLength; ++i) d.push_back(static_cast<uint8_t>(n * 7 + i));
  return d;
}

std::string Describe(const udp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

Json SessionJson(const SessionRecord& s) {
  Json j;
  j["index"] = s.index;
  j["peer"] = s.peer;
  j["identity"] = s.identity;
  j["group"] = s.group;
  j["state"] = s.state;
  j["end_reason"] = s.endReason;
  j["cipher"] = s.cipher;
  j["started_ms"] = s.startedMs;
  j["ended_ms"] = s.endedMs;
  j["frames"] = s.frames;
  return j;
}

}  // namespace

// The buffer is larger than any UDP datagram, so none is cut off. The loss generator starts from a
// fixed seed until SetHandshakeLoss gives another.
StreamReceiver::StreamReceiver(asio::io_context& io, StreamHooks hooks, std::chrono::steady_clock::time_point epoch)
    : io_(io),
      hooks_(std::move(hooks)),
      epoch_(epoch),
      buffer_(65536),
      retransmit_(io),
      idleCheck_(io),
      helloVerifyTimer_(io),
      random_(1) {}

StreamReceiver::~StreamReceiver() { Stop(); }

int64_t StreamReceiver::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

// May be called again to change address or port, as it stops first. Histories and counters survive
// the restart.
bool StreamReceiver::Start(const std::string& address, uint16_t port, std::string& error) {
  Stop();
  if (!dtls_.valid()) {
    error = "OpenSSL has no DTLS 1.2 server with PSK-AES128-GCM-SHA256";
    return false;
  }
  boost::system::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an address: " + address;
    return false;
  }
  auto socket = std::make_shared<udp::socket>(io_);
  // Each step runs only if the one before succeeded, so `ec` still holds the first failure for the
  // message. The socket is IPv4, and an IPv6 address fails at the bind.
  socket->open(udp::v4(), ec);
  if (!ec) socket->set_option(udp::socket::reuse_address(true), ec);
  if (!ec) socket->bind(udp::endpoint(ip, port), ec);
  if (ec) {
    error = "cannot bind the streaming port " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  // Port 0 lets the system choose, so the real number is read back.
  port_ = socket->local_endpoint().port();
  socket_ = std::move(socket);
  Receive();
  return true;
}

void StreamReceiver::Stop() {
  // Has to come before the socket is closed, since the session's last records are sent through it.
  DropSession("the bridge stopped");
  if (socket_) {
    boost::system::error_code ignored;
    socket_->close(ignored);
    // This releases the receiver's hold on the socket; pending handlers find their weak pointer
    // expired and return before touching a member.
    socket_.reset();
  }
  retransmit_.cancel();
  idleCheck_.cancel();
  helloVerifyTimer_.cancel();
  stalledPeer_ = {};
  // Wakes the waiting coroutines early. They take themselves off the list when they resume, so it
  // is not cleared here.
  for (const std::shared_ptr<Waiter>& waiter : waiters_) waiter->timer->cancel();
}

// Forgets the current peer, so the next hello starts a new series from number 0. Setting a stall
// also ends a running session, because its datagrams would no longer reach it.
void StreamReceiver::SetHelloVerifyStall(std::optional<std::chrono::milliseconds> interval) {
  helloVerifyInterval_ = interval;
  helloVerifyTimer_.cancel();
  stalledPeer_ = {};
  if (interval) DropSession("the port stalls every handshake");
}

// Reseeding makes the losses repeatable for the same order of datagrams. The fraction is limited
// to 0 to 1.
void StreamReceiver::SetHandshakeLoss(double fraction, uint32_t seed) {
  loss_ = std::clamp(fraction, 0.0, 1.0);
  random_.seed(seed);
}

// One receive is outstanding at a time, because all of them share buffer_ and from_. The next is
// started only after the datagram has been copied and handled.
void StreamReceiver::Receive() {
  std::weak_ptr<udp::socket> weak = socket_;
  socket_->async_receive_from(asio::buffer(buffer_), from_,
                              [this, weak](const boost::system::error_code& ec, size_t n) {
                                if (ec == asio::error::operation_aborted || weak.expired())
                                  return;  // stopped: `this` may be gone
                                // An error other than cancellation skips this datagram and the
                                // port goes on receiving.
                                if (!ec)
                                  OnDatagram(from_, Datagram(buffer_.begin(), buffer_.begin() + static_cast<long>(n)));
                                // Tested again because handling the datagram may itself have
                                // stopped the receiver.
                                if (!weak.expired()) Receive();
                              });
}

// A dead port comes before a stall, and a stall before any real handling, so with both faults set
// nothing is answered.
void StreamReceiver::OnDatagram(const udp::endpoint& from, Datagram datagram) {
  if (dead_) {
    ++datagramsDropped_;
    return;
  }
  if (helloVerifyInterval_) {
    OnStalledDatagram(from, datagram);
    return;
  }
  if (LooksLikePlainFrame(datagram)) {
    OnPlainFrame(datagram);
  } else {
    OnDtlsDatagram(from, datagram);
  }
}

void StreamReceiver::OnStalledDatagram(const udp::endpoint& from, const Datagram& datagram) {
  // Counts everything that comes during a stall, hellos included, since none of it reaches a
  // session.
  ++datagramsDropped_;
  if (!IsClientHello(datagram)) return;
  // Noted before the peer is compared, because repeated hellos of the same peer are what keeps the
  // timer chain going.
  stalledPeerHeard_ = std::chrono::steady_clock::now();
  if (from == stalledPeer_) return;  // its hello is answered on the interval
  // One peer is stalled at a time; a hello from another address takes over and its numbering
  // starts at 0.
  stalledPeer_ = from;
  stalledPeerRequests_ = 0;
  SendHelloVerifyRequest();
  ArmHelloVerify();
}

void StreamReceiver::SendHelloVerifyRequest() {
  if (!socket_) return;
  boost::system::error_code ignored;
  // The per-peer number goes into the message and the total below into the status.
  socket_->send_to(asio::buffer(HelloVerifyRequest(stalledPeerRequests_++)), stalledPeer_, 0, ignored);
  ++helloVerifyRequests_;
}

void StreamReceiver::ArmHelloVerify() {
  // Setting the expiry cancels an earlier wait, so a change of peer does not leave two chains
  // running.
  helloVerifyTimer_.expires_after(*helloVerifyInterval_);
  std::weak_ptr<udp::socket> weak = socket_;
  helloVerifyTimer_.async_wait([this, weak](const boost::system::error_code& ec) {
    // The interval is tested before it is dereferenced below, as the stall may have been switched
    // off meanwhile.
    if (ec || weak.expired() || !helloVerifyInterval_) return;
    // A peer that stopped saying hello has given up: it is not asked again.
    if (std::chrono::steady_clock::now() - stalledPeerHeard_ > 3 * *helloVerifyInterval_) {
      stalledPeer_ = {};
      return;
    }
    SendHelloVerifyRequest();
    ArmHelloVerify();
  });
}

// Plain frames need no session, only a group that streams now; the lights of that group are what
// the frame is checked against.
void StreamReceiver::OnPlainFrame(const Datagram& datagram) {
  const auto active = hooks_.activeGroup ? hooks_.activeGroup() : std::nullopt;
  if (!active) {
    Refuse("a plain frame came while no group streams");
    return;
  }
  Accept("udp", datagram, active->second);
}

bool StreamReceiver::LoseDuringHandshake() {
  // No number is drawn without loss, so the generator keeps its place in the sequence.
  if (loss_ <= 0.0) return false;
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  // Draws lie in [0, 1), so a loss of 1 drops everything, and 0.2 drops the draws below 0.2.
  if (draw(random_) >= loss_) return false;
  ++datagramsDropped_;
  return true;
}

// Valid while session_ exists: its record is at the back, and neither the trimming nor
// ClearRecords removes that one.
SessionRecord& StreamReceiver::CurrentRecord() { return sessions_.back(); }

// Finds or creates the session for the sender, feeds it the datagram, takes out the decrypted
// frames, and then either ends the session or sends its replies. Once EndSession has run, session_
// is null, so those branches return at once.
void StreamReceiver::OnDtlsDatagram(const udp::endpoint& from, const Datagram& datagram) {
  const bool fromPeer = session_ && from == sessionPeer_;
  if (!fromPeer) {
    if (!IsClientHello(datagram)) {
      ++datagramsDropped_;
      lastError_ = "a datagram from " + Describe(from) + " belongs to no session";
      return;
    }
    // An established session holds the port once it has carried data; one that never did may be a
    // handshake whose last flight the client never saw, so a new attempt replaces it.
    if (session_ && session_->state() == DtlsSession::State::Established && sessionCarriedData_) {
      ++hellosRefused_;
      lastError_ = "a client hello from " + Describe(from) + " while " + Describe(sessionPeer_) + " streams";
      return;
    }
    // Decided before anything changes, so a lost hello does not replace the session that is there.
    if (LoseDuringHandshake()) return;
    if (session_) EndSession("replaced", "a new client hello from " + Describe(from));
    session_ = std::make_unique<DtlsSession>(dtls_, hooks_.keyFor);
    sessionPeer_ = from;
    sessionCarriedData_ = false;
    SessionRecord record;
    // Sessions are numbered from 1, whereas frames are numbered from 0.
    record.index = ++sessionCount_;
    record.peer = Describe(from);
    record.state = "handshaking";
    record.startedMs = NowMs();
    const auto active = hooks_.activeGroup ? hooks_.activeGroup() : std::nullopt;
    if (active) record.group = active->first;
    sessions_.push_back(record);
    if (sessions_.size() > kMaxSessionHistory) sessions_.pop_front();
  } else if (session_->state() == DtlsSession::State::Handshaking && LoseDuringHandshake()) {
    return;
  }

  lastDatagram_ = std::chrono::steady_clock::now();
  // Taken before Feed, so that the step to established is seen exactly once and the idle check is
  // armed once.
  const bool wasHandshaking = session_->state() == DtlsSession::State::Handshaking;
  std::vector<Datagram> records;
  session_->Feed(datagram, records);
  SessionRecord& record = CurrentRecord();
  record.identity = session_->identity();
  if (wasHandshaking && session_->state() == DtlsSession::State::Established) {
    ++handshakesOk_;
    record.state = "established";
    record.cipher = session_->cipher();
    ArmIdleCheck();
  }
  // Any decrypted data makes the session hold the port, even if the frame is refused below.
  if (!records.empty()) sessionCarriedData_ = true;
  for (const Datagram& bytes : records) {
    const auto active = hooks_.activeGroup ? hooks_.activeGroup() : std::nullopt;
    // Asked again for each frame, because the group may have been switched off or changed owner
    // since the handshake. A refused frame does not end the session.
    const bool mayStream = active && hooks_.keyFor && hooks_.keyFor(session_->identity()).has_value();
    if (!mayStream) {
      Refuse("a frame came from " + session_->identity() + " who does not own a streaming group");
      continue;
    }
    // Accept may still refuse the frame, so the session's count grows by the difference, which is
    // 0 or 1.
    const uint64_t before = accepted_;
    Accept("dtls", bytes, active->second);
    CurrentRecord().frames += accepted_ - before;
  }
  if (session_->state() == DtlsSession::State::Failed) {
    EndSession("failed", session_->failure());
    return;
  }
  if (session_->state() == DtlsSession::State::Closed) {
    EndSession("closed", session_->failure());
    return;
  }
  Flush();
  ArmRetransmit();
}

void StreamReceiver::Flush() {
  if (!session_ || !socket_) return;
  // The server's last handshake flight goes out when the session is already established. Loss
  // therefore still applies until a first frame has been accepted, so that this flight can be lost
  // too.
  const bool handshaking = session_->state() != DtlsSession::State::Established || CurrentRecord().frames == 0;
  for (const Datagram& out : session_->TakeOutgoing()) {
    if (handshaking && loss_ > 0.0 && LoseDuringHandshake()) continue;
    boost::system::error_code ignored;
    socket_->send_to(asio::buffer(out), sessionPeer_, 0, ignored);
  }
}

void StreamReceiver::ArmRetransmit() {
  retransmit_.cancel();
  if (!session_) return;
  const std::optional<std::chrono::milliseconds> due = session_->NextTimeout();
  if (!due) return;
  // The extra millisecond puts the wake-up past the due time, so that the session sees its timeout
  // as expired.
  retransmit_.expires_after(*due + std::chrono::milliseconds(1));
  std::weak_ptr<udp::socket> weak = socket_;
  retransmit_.async_wait([this, weak](const boost::system::error_code& ec) {
    if (ec || weak.expired() || !session_) return;
    // The limit on the whole handshake is tested here, each time a retransmission falls due, and
    // not by a timer of its own.
    if (NowMs() - CurrentRecord().startedMs > handshakeTimeout_.count()) {
      EndSession("failed", "the handshake did not complete in " + std::to_string(handshakeTimeout_.count()) + " ms");
      return;
    }
    session_->OnTimer();
    if (session_->state() == DtlsSession::State::Failed) {
      EndSession("failed", session_->failure());
      return;
    }
    Flush();
    ArmRetransmit();
  });
}

// Armed only once the session is established; until then the handshake limit in ArmRetransmit
// applies.
void StreamReceiver::ArmIdleCheck() {
  idleCheck_.expires_after(kIdleCheckPeriod);
  std::weak_ptr<udp::socket> weak = socket_;
  idleCheck_.async_wait([this, weak](const boost::system::error_code& ec) {
    if (ec || weak.expired() || !session_) return;
    if (std::chrono::steady_clock::now() - lastDatagram_ > idleTimeout_) {
      DropSession("no datagram for " + std::to_string(idleTimeout_.count()) + " ms");
      // Called only after silence, not when the client closes its session, and after the session
      // is gone. The bridge uses it to free the group.
      if (hooks_.idle) hooks_.idle();
      return;
    }
    ArmIdleCheck();
  });
}

// The one place where a session is finished, whatever the cause, so the record and the failure
// count are settled once. Calling it without a session does nothing.
void StreamReceiver::EndSession(const std::string& state, const std::string& reason) {
  if (!session_) return;
  // Sends what is still queued, which needs both the session and its record, so it comes before
  // the reset.
  Flush();
  SessionRecord& record = CurrentRecord();
  // Every handshake that ends before it completed counts as failed: refused, timed out, replaced
  // by a newer one, or cut off when its group was switched off.
  if (record.state == "handshaking") ++handshakesFailed_;
  record.state = state;
  record.endReason = reason;
  record.endedMs = NowMs();
  if (state == "failed") lastError_ = reason;
  session_.reset();
  retransmit_.cancel();
  idleCheck_.cancel();
}

void StreamReceiver::DropSession(const std::string& reason) {
  if (!session_) return;
  // Comes first so that whatever the shutdown queues leaves with the flush in EndSession.
  session_->Shutdown();
  EndSession("closed", reason);
}

void StreamReceiver::Refuse(const std::string& why) {
  ++refused_;
  lastError_ = why;
}

// The common end of the plain and DTLS paths. A frame that does not decode for these lights is
// counted as refused and gets no index.
void StreamReceiver::Accept(const std::string& transport, const Datagram& bytes, const std::vector<uint16_t>& lights) {
  FrameCheck check = DecodeFrame(bytes, lights);
  if (!check.frame) {
    Refuse(check.error);
    return;
  }
  FrameRecord record;
  // The counter is both index and total: the first frame gets index 0 and the total becomes 1.
  record.index = accepted_++;
  record.timeMs = NowMs();
  record.monotonicUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  record.transport = transport;
  record.frame = std::move(*check.frame);
  // Kept per light apart from the history, so a light's last colour remains after its frame has
  // been trimmed.
  for (const LightColour& light : record.frame.lights) lastColours_[light.lightId] = {light, record.frame.sequence};
  frames_.push_back(std::move(record));
  while (frames_.size() > kMaxFrameHistory) frames_.pop_front();
  const FrameRecord& stored = frames_.back();
  for (const std::shared_ptr<Waiter>& waiter : waiters_) {
    // A waiter with a condition wants one particular frame, and a waiter without one wants a
    // total.
    if (waiter->matches) {
      if (!waiter->found && waiter->matches(stored)) {
        // The first match is kept, as a copy, since more frames may arrive or be trimmed before
        // the coroutine resumes. Cancelling the timer only schedules that resumption, so the list
        // does not change under this loop.
        waiter->found = stored;
        waiter->timer->cancel();
      }
    } else if (accepted_ >= waiter->target) {
      waiter->timer->cancel();
    }
  }
}

// `count` is a total since the receiver was made, not a number of further frames: with 40
// accepted, waiting for 10 more means passing 50.
asio::awaitable<bool> StreamReceiver::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout) {
  if (accepted_ >= count) co_return true;
  auto waiter = std::make_shared<Waiter>();
  waiter->target = count;
  waiter->timer = std::make_unique<asio::steady_timer>(io_, timeout);
  waiters_.push_back(waiter);
  // As a tuple the cancellation arrives as a result instead of an exception, so the waiter is
  // always removed below.
  co_await waiter->timer->async_wait(asio::as_tuple(asio::use_awaitable));
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
  // Tested afresh, because a timeout, a stop and a reached target all end the wait in the same
  // way.
  co_return accepted_ >= count;
}

// Considers only frames accepted after the call, not those already in the history. The result is
// empty on a timeout or a stop.
asio::awaitable<std::optional<FrameRecord>> StreamReceiver::WaitForFrame(
    std::function<bool(const FrameRecord&)> matches, std::chrono::milliseconds timeout) {
  auto waiter = std::make_shared<Waiter>();
  waiter->matches = std::move(matches);
  waiter->timer = std::make_unique<asio::steady_timer>(io_, timeout);
  waiters_.push_back(waiter);
  co_await waiter->timer->async_wait(asio::as_tuple(asio::use_awaitable));
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
  co_return waiter->found;
}

// accepted_ is not reset, so indexes and totals that callers hold stay meaningful. The record of a
// live session stays too, because CurrentRecord needs it.
void StreamReceiver::ClearRecords() {
  frames_.clear();
  lastColours_.clear();
  refused_ = 0;
  datagramsDropped_ = 0;
  handshakesOk_ = 0;
  handshakesFailed_ = 0;
  hellosRefused_ = 0;
  lastError_.clear();
  while (sessions_.size() > (session_ ? 1U : 0U)) sessions_.pop_front();
}

Json StreamReceiver::Status() const {
  Json j;
  j["port"] = port_;
  j["dead"] = dead_;
  j["hello_verify_requests"] = helloVerifyRequests_;
  j["handshake_loss"] = loss_;
  j["frames_accepted"] = accepted_;
  j["frames_refused"] = refused_;
  j["datagrams_dropped"] = datagramsDropped_;
  j["handshakes_ok"] = handshakesOk_;
  j["handshakes_failed"] = handshakesFailed_;
  j["hellos_refused"] = hellosRefused_;
  j["last_error"] = lastError_;
  j["session"] = session_ && !sessions_.empty() ? SessionJson(sessions_.back()) : Json(nullptr);
  Json list = Json::array();
  for (const SessionRecord& s : sessions_) list.push_back(SessionJson(s));
  j["sessions"] = list;
  return j;
}

Json StreamReceiver::FrameJson(const FrameRecord& r, bool withLights) {
  Json f;
  f["index"] = r.index;
  f["time_ms"] = r.timeMs;
  f["monotonic_us"] = r.monotonicUs;
  f["transport"] = r.transport;
  f["sequence"] = r.frame.sequence;
  f["colour_space"] = r.frame.colourSpace;
  if (withLights) {
    Json lights = Json::array();
    for (const LightColour& l : r.frame.lights) lights.push_back({l.lightId, l.red, l.green, l.blue});
    f["lights"] = lights;
  }
  return f;
}

Json StreamReceiver::Frames(uint64_t since, size_t max, bool withLights) const {
  Json list = Json::array();
  for (const FrameRecord& r : frames_) {
    if (r.index < since) continue;
    if (list.size() >= max) break;
    list.push_back(FrameJson(r, withLights));
  }
  Json j;
  j["frames"] = list;
  j["total"] = accepted_;
  j["refused"] = refused_;
  // Tells a reader whether frames were trimmed: a value above its `since` means that some are
  // gone. With an empty history it is the index the next frame will get.
  j["first_kept"] = frames_.empty() ? accepted_ : frames_.front().index;
  return j;
}

Json StreamReceiver::LastColours() const {
  Json lights = Json::object();
  for (const auto& [id, entry] : lastColours_) {
    // JSON object keys are strings, so light 7 appears under "7".
    lights[std::to_string(id)] = {
        {"r", entry.first.red}, {"g", entry.first.green}, {"b", entry.first.blue}, {"sequence", entry.second}};
  }
  return lights;
}

}  // namespace bridgesim

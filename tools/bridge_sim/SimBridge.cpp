/*
 * Runs one simulated bridge: REST answers over HTTP and HTTPS and a streaming receiver, working on
 * one shared model of users, groups and lights. Start makes the certificate, the TLS context and
 * the listeners, and MoveTo binds them; Stop and the power methods close and reopen what Start
 * made. Plan turns a request into an answer, from a fault that applies or else from the REST
 * interface, and logs both. Faults are set and cleared by name and live in members that Plan, the
 * handshake callbacks and the hooks read. The hooks tie REST and streaming together: switching a
 * group off there ends its session, and a stream gone idle frees its group.
 */
#include "tools/bridge_sim/SimBridge.h"

#include <algorithm>

#include <openssl/ssl.h>

namespace bridgesim {

namespace asio = boost::asio;

namespace {

// Beyond this the oldest entry is dropped, while requestCount_ goes on counting, so an index is
// never used twice.
constexpr size_t kMaxLoggedRequests = 10000;
// Applies to the logged copies of bodies and replies; the answer that is sent keeps its full
// length.
constexpr size_t kMaxLoggedText = 16 * 1024;
// A dripping reply is padded to its length in memory.
constexpr size_t kMaxDripLength = 16 * 1024 * 1024;
// A TLS record holds at most 16 KiB of plaintext.
constexpr size_t kMaxRecordPadding = 16 * 1024;
// Noise before a handshake is held in memory: at most about 7 MB.
constexpr size_t kMaxNoiseRecords = 1'000'000;
constexpr const char* kUserAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
constexpr const char* kHexAlphabet = "0123456789ABCDEF";
constexpr const char* kOtherApplication = "OtherApp#elsewhere";

std::string Cut(const std::string& text) {
  return text.size() <= kMaxLoggedText ? text : text.substr(0, kMaxLoggedText);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which bytes above 0x7f are where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string DefaultGarbage() {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  static constexpr char kBroken[] = "\0\xff\xfe{\"[\xc3\x28 not json \xed\xa0\x80";
  // The length is given because the array begins with a zero byte, at which a conversion from a
  // plain C string would stop and add nothing.
  bytes += std::string(kBroken, sizeof kBroken - 1);
  // Fixed arithmetic instead of random bytes, so the garbage is the same on every call: 11, 48, 85
  // and so on, wrapping at 256 (i = 7 gives 270, stored as 14).
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
  return bytes;
}

}  // namespace

// Keeps references to `io` and `random`, so both must outlive the bridge. The REST side works on
// model_ itself, not on the argument, which has been moved from. No port is bound and no listener
// exists until Start.
SimBridge::SimBridge(asio::io_context& io, BridgeModel model, BridgePorts ports, CertificateKind certificates,
                     std::chrono::steady_clock::time_point epoch, std::mt19937_64& random)
    : io_(io),
      model_(std::move(model)),
      ports_(ports),
      certificateKind_(certificates),
      epoch_(epoch),
      random_(random),
      rest_(model_, MakeRestHooks()) {}

SimBridge::~SimBridge() { Stop(); }

// Milliseconds since the epoch that the stream receiver is given too, so logged requests and
// received frames can be put in one order.
int64_t SimBridge::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

// Takes its draws from the shared engine, so the same seed gives the same names only while the
// calls come in the same order. The alphabet must not be empty: its size less one would wrap
// around to a huge upper bound.
std::string SimBridge::RandomText(size_t length, const char* alphabet) {
  const std::string letters(alphabet);
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += letters[pick(random_)];
  return text;
}

// There is no timer behind the button. A press is a deadline compared with the clock at each call,
// and a default time point means released.
bool SimBridge::LinkButtonPressed() const { return std::chrono::steady_clock::now() < linkButtonUntil_; }

RestHooks SimBridge::MakeRestHooks() {
  RestHooks hooks;
  hooks.linkButtonPressed = [this] { return LinkButtonPressed(); };
  hooks.heldByOther = [this](const std::string& groupId) {
    // A hold set as releasable is not reported here, which is what lets a user switch that group
    // off through REST.
    return busy_ && !busy_->releasable && busy_->group == groupId;
  };
  hooks.streamDeactivated = [this](const std::string& groupId) {
    // The hooks are made in the constructor, before Start has created stream_, hence the check.
    if (stream_) stream_->DropSession("group " + groupId + " was switched off");
  };
  hooks.newUserName = [this] { return RandomText(40, kUserAlphabet); };
  hooks.newClientKey = [this] { return RandomText(32, kHexAlphabet); };
  return hooks;
}

StreamHooks SimBridge::MakeStreamHooks() {
  StreamHooks hooks;
  hooks.keyFor = [this](const std::string& identity) -> std::optional<std::vector<uint8_t>> {
    // A key is given out only for the owner of the group that streams now, so a client has to
    // switch streaming on through REST before its handshake can succeed. The receiver asks again
    // for each decrypted frame, so losing the group in mid-session makes the following frames
    // refused.
    const User* user = model_.FindUser(identity);
    const Group* group = model_.ActiveGroup();
    if (user == nullptr || group == nullptr || group->owner != identity) return std::nullopt;
    return DecodeClientKey(user->clientKey);
  };
  hooks.activeGroup = [this]() -> std::optional<std::pair<std::string, std::vector<uint16_t>>> {
    const Group* group = model_.ActiveGroup();
    if (group == nullptr) return std::nullopt;
    std::vector<uint16_t> ids;
    for (const std::string& lightId : group->lights) {
      // An id that std::stoul cannot read is left out of the list, and the remaining lights still
      // stream.
      try {
        ids.push_back(static_cast<uint16_t>(std::stoul(lightId)));
      } catch (...) {
      }
    }
    return std::make_pair(group->id, ids);
  };
  hooks.idle = [this] {
    // Frees the group of a client that fell silent, so that another may take it. The group taken
    // by the busy fault is left streaming, because that hold must last beyond an idle session.
    if (Group* group = model_.ActiveGroup(); group != nullptr && (!busy_ || group->id != busy_->group)) {
      group->streamActive = false;
      group->owner.clear();
    }
  };
  return hooks;
}

// Builds a new context and swaps the pointer instead of changing the old one, which stays alive
// for as long as somebody still shares it. identity_ must be set before the call.
void SimBridge::RebuildTlsContext() {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_use_certificate(ctx, identity_->leaf.get());
  SSL_CTX_use_PrivateKey(ctx, identity_->leafKey.get());
  // Only the Chain kind serves the root along with the leaf. The add1 form takes a reference of
  // its own, so identity_ goes on owning the root.
  if (identity_->kind == CertificateKind::Chain) SSL_CTX_add1_chain_cert(ctx, identity_->root.get());
  tls_ = std::move(context);
}

std::shared_ptr<asio::ssl::context> SimBridge::TlsContext() { return tls_; }

// The bridge must already be held by a shared_ptr; otherwise weak_from_this gives an empty pointer
// and the listeners have no site to ask. On failure `error` says why, and no port stays open.
bool SimBridge::Start(std::string& error) {
  identity_ = MakeBridgeIdentity(Lower(model_.ToldId()), certificateKind_);
  if (!identity_) {
    error = "cannot make the bridge's certificate";
    return false;
  }
  RebuildTlsContext();
  // The bridge owns its listeners, so a shared pointer in them would form a cycle and the bridge
  // would never be destroyed.
  std::weak_ptr<SimBridge> self = weak_from_this();
  http_ = std::make_unique<HttpListener>(io_, self, nullptr);
  // The context is handed over as a callback, so one rebuilt after a certificate change can be
  // picked up without making a new listener.
  https_ = std::make_unique<HttpListener>(io_, self, [this] { return TlsContext(); });
  stream_ = std::make_unique<StreamReceiver>(io_, MakeStreamHooks(), epoch_);
  return MoveTo(model_.address, error);
}

// Binds the three ports at the address, or none: the first failure closes whatever was opened and
// leaves the address and port numbers in the model as they were. It uses the listeners without a
// null check, so Start has to come first.
bool SimBridge::MoveTo(const std::string& address, std::string& error) {
  if (!http_->Start(address, ports_.http, error) || !https_->Start(address, ports_.https, error) ||
      !stream_->Start(address, ports_.stream, error)) {
    Stop();
    return false;
  }
  // A closed HTTPS port stays closed wherever the bridge goes; the port number is kept for its return.
  if (httpsClosed_) https_->Stop();
  // Reads back the ports really bound. If the streaming port was asked for as 0, the system chose
  // one, and later moves and power-ons then ask for that same number.
  ports_ = {http_->port(), https_->port(), stream_->port()};
  model_.address = address;
  return true;
}

// Users and faults survive, but streaming does not: groups lose their active flag and owner, and a
// pressed link button is released.
void SimBridge::PowerOff() {
  Stop();
  for (Group& group : model_.groups) {
    // The busy fault outlasts a power cut, so its group stays with the other application.
    if (busy_ && group.id == busy_->group) continue;
    group.streamActive = false;
    group.owner.clear();
  }
  linkButtonUntil_ = {};
}

// MoveTo stores the address only on success, so this returns to the last one that worked.
bool SimBridge::PowerOn(std::string& error) { return MoveTo(model_.address, error); }

// The null checks let this run before Start, after a Start that could not make its certificate,
// and again from the destructor.
void SimBridge::Stop() {
  if (http_) http_->Stop();
  if (https_) https_->Stop();
  if (stream_) stream_->Stop();
}

void SimBridge::PressLinkButton(std::chrono::milliseconds howLong) {
  linkButtonUntil_ = std::chrono::steady_clock::now() + howLong;
}

void SimBridge::ReleaseLinkButton() { linkButtonUntil_ = {}; }

// The group a fault applies to when the request names none: the first that streams, else the first
// entertainment group in model order. With neither the result is empty, and the callers then
// report that no such group exists.
std::string SimBridge::DefaultGroup() const {
  for (const Group& g : model_.groups) {
    if (g.streamActive) return g.id;
  }
  for (const Group& g : model_.groups) {
    if (g.type == "Entertainment") return g.id;
  }
  return {};
}

// Ends the session if the user owns the active group. The group itself stays switched on, as only
// the session is touched.
void SimBridge::DropStreamsOf(const std::string& user, const std::string& reason) {
  Group* group = model_.ActiveGroup();
  if (group != nullptr && group->owner == user && stream_) stream_->DropSession(reason);
}

// For a scope other than All, both sides have to agree: Http with tls false compares false with
// false and matches, while Http with tls true does not.
bool SimBridge::InScope(Scope scope, bool tls) const { return scope == Scope::All || (scope == Scope::Https) == tls; }

// Sets one fault from its JSON description; setting it again replaces its settings, except for a
// deleted group, of which there can be one at a time. An unknown name or a value out of range
// gives false and `error`, whereas a value of the wrong JSON type throws from the JSON library.
bool SimBridge::SetFault(const Json& request, std::string& error) {
  const std::string name = request.value("fault", std::string());
  Scope scope = Scope::All;
  const std::string scopeText = request.value("scope", std::string("all"));
  if (scopeText == "http") {
    scope = Scope::Http;
  } else if (scopeText == "https") {
    scope = Scope::Https;
  } else if (scopeText != "all") {
    error = "scope is \"all\", \"http\" or \"https\"";
    return false;
  }
  if (name == "silent") {
    silent_ = true;
    silentScope_ = scope;
    // Closes what is already open in the scope, so clients have to connect anew and meet the
    // silence from the beginning.
    if (http_ && InScope(scope, false)) http_->CloseConnections();
    if (https_ && InScope(scope, true)) https_->CloseConnections();
  } else if (name == "slow") {
    slow_ = std::chrono::milliseconds(request.value("delay_ms", 3000));
    slowScope_ = scope;
  } else if (name == "garbage") {
    garbage_ = true;
    garbageRaw_ = request.value("raw", false);
    garbageBody_ = request.contains("body") ? request["body"].get<std::string>() : DefaultGarbage();
    garbageScope_ = scope;
    // Forgets the count of an earlier setting; without a new one the garbage goes on until it is
    // cleared.
    garbageLeft_.reset();
    if (request.contains("count")) {
      garbageLeft_ = request["count"].get<int>();
      if (*garbageLeft_ < 1) {
        error = "count is at least 1";
        return false;
      }
    }
  } else if (name == "stream_off_refused") {
    RefusedSwitchOff refused;
    // An error type left empty is the mark for Plan to answer with garbage bytes instead of an
    // error object.
    if (!request.value("garbage", false)) refused.errorType = request.value("type", 901);
    switchOffRefused_ = refused;
  } else if (name == "drip") {
    // Filled in locally and stored only after every check has passed, so a refused request leaves
    // an earlier drip setting as it was.
    DripFault drip;
    drip.interval = std::chrono::milliseconds(std::max(request.value("interval_ms", 500), 1));
    drip.length = request.value("length", size_t{4096});
    drip.ccs = request.value("ccs", false);
    drip.padding = request.value("padding", size_t{0});
    drip.scope = scope;
    // Without "requests" all three kinds drip; an empty list makes none of them drip.
    const Json names = request.value("requests", Json::array({"pairing", "stream_on", "stream_off"}));
    for (const Json& each : names) {
      const std::string which = each.is_string() ? each.get<std::string>() : std::string();
      if (which == "pairing") {
        drip.pairing = true;
      } else if (which == "stream_on") {
        drip.streamOn = true;
      } else if (which == "stream_off") {
        drip.streamOff = true;
      } else {
        error = "requests are \"pairing\", \"stream_on\" or \"stream_off\"";
        return false;
      }
    }
    if (drip.length > kMaxDripLength) {
      error = "length is at most " + std::to_string(kMaxDripLength);
      return false;
    }
    if (drip.padding > kMaxRecordPadding) {
      error = "padding is at most " + std::to_string(kMaxRecordPadding);
      return false;
    }
    drip_ = drip;
  } else if (name == "busy") {
    (void)ClearFault("busy", error);
    // An earlier hold has just been released, together with its made-up user, so at most one other
    // application exists at a time.
    BusyFault busy;
    busy.group = request.value("group", DefaultGroup());
    busy.releasable = request.value("releasable", false);
    Group* group = model_.FindGroup(busy.group);
    if (group == nullptr || group->type != "Entertainment") {
      error = "no entertainment group " + busy.group;
      return false;
    }
    // The other application becomes a real entry in the model, so looking up the group's owner
    // finds a user as it would for any pairing. ClearFault removes it by this name.
    User other;
    other.name = RandomText(40, kUserAlphabet);
    other.clientKey = RandomText(32, kHexAlphabet);
    other.deviceType = kOtherApplication;
    model_.users.push_back(other);
    busy.otherUser = other.name;
    // The running session belongs to the former owner and has to end before the group changes
    // hands.
    if (group->streamActive && stream_) stream_->DropSession("another application took the stream");
    group->streamActive = true;
    group->owner = other.name;
    busy_ = busy;
  } else if (name == "user_forgotten") {
    const std::string only = request.value("user", std::string());
    for (User& user : model_.users) {
      // The busy fault's user is not one of the paired clients under test here and keeps its
      // pairing.
      if (busy_ && user.name == busy_->otherUser) continue;
      // An empty name means every user.
      if (!only.empty() && user.name != only) continue;
      user.forgotten = true;
      DropStreamsOf(user.name, "the user was forgotten");
    }
    usersForgotten_ = true;
  } else if (name == "certificate_changed") {
    // The new identity is made before the current one is given up, so a failure leaves the bridge
    // serving its old certificate.
    auto fresh = MakeBridgeIdentity(Lower(model_.ToldId()), certificateKind_);
    if (!fresh) {
      error = "cannot make a new certificate";
      return false;
    }
    // Only the first change stores the original. After two changes in a row, clearing the fault
    // still returns to the certificate from Start.
    if (!originalIdentity_) originalIdentity_ = std::move(identity_);
    identity_ = std::move(fresh);
    RebuildTlsContext();
    // Open connections were made under the old certificate; closing them forces a new handshake,
    // which shows the new one.
    if (https_) https_->CloseConnections();
  } else if (name == "https_closed") {
    // The flag is needed besides the Stop below, because MoveTo binds HTTPS again and looks here
    // to close it.
    httpsClosed_ = true;
    if (https_) https_->Stop();
  } else if (name == "stream_port_dead") {
    portDead_ = true;
    // Unlike closed HTTPS, the socket stays bound: datagrams arrive and are counted as dropped
    // without an answer.
    if (stream_) stream_->SetDead(true);
  } else if (name == "hello_verify_stall") {
    helloVerifyStall_ = std::chrono::milliseconds(std::max(request.value("interval_ms", 5000), 1));
    if (stream_) stream_->SetHelloVerifyStall(helloVerifyStall_);
  } else if (name == "handshake_loss") {
    handshakeLoss_ = request.value("fraction", 0.2);
    // With the fixed default seed, the same sequence of datagrams loses the same ones in every
    // run.
    if (stream_) stream_->SetHandshakeLoss(handshakeLoss_, request.value("seed", 1U));
  } else if (name == "group_deleted") {
    // There is room to remember one group, and a second deletion would overwrite the first, which
    // could then not be restored.
    if (deleted_) {
      error = "a group is deleted already";
      return false;
    }
    const std::string groupId = request.value("group", DefaultGroup());
    auto it = std::find_if(model_.groups.begin(), model_.groups.end(), [&](const Group& g) { return g.id == groupId; });
    if (it == model_.groups.end()) {
      error = "no group " + groupId;
      return false;
    }
    if (it->streamActive && stream_) stream_->DropSession("the group was deleted");
    // Copies the group and its index while the iterator is still valid; the erase below
    // invalidates it.
    deleted_ = DeletedGroup{*it, static_cast<size_t>(it - model_.groups.begin())};
    // The copy is put back later as an idle group, since the session that used it has ended.
    deleted_->group.streamActive = false;
    deleted_->group.owner.clear();
    model_.groups.erase(it);
  } else if (name == "handshake_noise") {
    // Plaintext records that a client may meet before the server's hello: ChangeCipherSpec, or a warning
    // alert (unrecognised name).
    const std::string kind = request.value("record", std::string("alert"));
    const size_t records = request.value("records", size_t{1000});
    std::string record;
    if (kind == "alert") {
      // The explicit length is needed because the record contains a zero byte, which would cut a
      // plain C string short.
      record = std::string("\x15\x03\x03\x00\x02\x01\x70", 7);
    } else if (kind == "ccs") {
      record = std::string("\x14\x03\x03\x00\x01\x01", 6);
    } else {
      error = "record is \"alert\" or \"ccs\"";
      return false;
    }
    if (records > kMaxNoiseRecords) {
      error = "records are at most " + std::to_string(kMaxNoiseRecords);
      return false;
    }
    handshakeNoise_.clear();
    // Zero records leave the noise empty, which FaultState reads as the fault not being set.
    for (size_t i = 0; i < records; ++i) handshakeNoise_ += record;
  } else {
    error = "unknown fault \"" + name + "\"";
    return false;
  }
  return true;
}

// Clearing a fault that is not set succeeds; only an unknown name or an HTTPS port that cannot be
// bound again gives false.
bool SimBridge::ClearFault(const std::string& name, std::string& error) {
  if (name == "silent") {
    silent_ = false;
    if (http_) http_->CloseConnections();
    if (https_) https_->CloseConnections();
  } else if (name == "slow") {
    slow_.reset();
  } else if (name == "garbage") {
    garbage_ = false;
  } else if (name == "handshake_noise") {
    handshakeNoise_.clear();
  } else if (name == "stream_off_refused") {
    switchOffRefused_.reset();
  } else if (name == "drip") {
    // Replies still dripping end with their connections.
    if (drip_) {
      if (http_ && InScope(drip_->scope, false)) http_->CloseConnections();
      if (https_ && InScope(drip_->scope, true)) https_->CloseConnections();
    }
    drip_.reset();
  } else if (name == "busy") {
    if (busy_) {
      // The group may have been deleted, or switched off and taken by somebody else, since the
      // fault was set. It is freed only if the made-up user still owns it.
      if (Group* group = model_.FindGroup(busy_->group); group != nullptr && group->owner == busy_->otherUser) {
        group->streamActive = false;
        group->owner.clear();
      }
      // The comparison reads busy_, so the reset has to come after it.
      std::erase_if(model_.users, [&](const User& u) { return u.name == busy_->otherUser; });
      busy_.reset();
    }
  } else if (name == "user_forgotten") {
    for (User& user : model_.users) user.forgotten = false;
    usersForgotten_ = false;
  } else if (name == "certificate_changed") {
    if (originalIdentity_) {
      // The move leaves originalIdentity_ empty, which is also how FaultState knows that the fault
      // is over.
      identity_ = std::move(originalIdentity_);
      RebuildTlsContext();
      if (https_) https_->CloseConnections();
    }
  } else if (name == "https_closed") {
    httpsClosed_ = false;
    // Only a bridge that is on the network listens again.
    if (https_ && http_ && http_->listening() && !https_->listening() &&
        !https_->Start(model_.address, ports_.https, error)) {
      return false;
    }
  } else if (name == "stream_port_dead") {
    portDead_ = false;
    if (stream_) stream_->SetDead(false);
  } else if (name == "hello_verify_stall") {
    helloVerifyStall_.reset();
    if (stream_) stream_->SetHelloVerifyStall(std::nullopt);
  } else if (name == "handshake_loss") {
    handshakeLoss_ = 0.0;
    if (stream_) stream_->SetHandshakeLoss(0.0, 1);
  } else if (name == "group_deleted") {
    if (deleted_) {
      // The list may have become shorter since: a group remembered at position 2 goes to position
      // 1 if one group is left. Clamping keeps the insertion within the list.
      const size_t at = std::min(deleted_->position, model_.groups.size());
      model_.groups.insert(model_.groups.begin() + static_cast<long>(at), deleted_->group);
      deleted_.reset();
    }
  } else {
    error = "unknown fault \"" + name + "\"";
    return false;
  }
  return true;
}

// The names must match the branches of ClearFault. A new fault needs an entry here as well as in
// SetFault, ClearFault and FaultState, or it outlives a reset.
void SimBridge::ClearAllFaults() {
  std::string ignored;
  for (const char* name : {"silent", "slow", "garbage", "stream_off_refused", "drip", "busy", "user_forgotten",
                           "certificate_changed", "https_closed", "stream_port_dead", "hello_verify_stall",
                           "handshake_loss", "group_deleted", "handshake_noise"}) {
    (void)ClearFault(name, ignored);
  }
}

// Read from the members that drive the behaviour. Some faults have no flag of their own: a kept
// original identity means a changed certificate, and non-empty noise or a loss above zero means
// those faults are set.
Json SimBridge::FaultState() const {
  Json faults = Json::array();
  if (silent_) faults.push_back("silent");
  if (slow_) faults.push_back("slow");
  if (garbage_) faults.push_back("garbage");
  if (switchOffRefused_) faults.push_back("stream_off_refused");
  if (drip_) faults.push_back("drip");
  if (!handshakeNoise_.empty()) faults.push_back("handshake_noise");
  if (busy_) faults.push_back("busy");
  if (usersForgotten_) faults.push_back("user_forgotten");
  if (originalIdentity_) faults.push_back("certificate_changed");
  if (httpsClosed_) faults.push_back("https_closed");
  if (portDead_) faults.push_back("stream_port_dead");
  if (helloVerifyStall_) faults.push_back("hello_verify_stall");
  if (handshakeLoss_ > 0.0) faults.push_back("handshake_loss");
  if (deleted_) faults.push_back("group_deleted");
  return faults;
}

// Fields are applied in the order below, and those already applied stay when a later one fails. A
// wrong JSON type throws and is turned into `error` by the catch.
bool SimBridge::Update(const Json& request, std::string& error) {
  try {
    if (request.contains("name")) model_.name = request["name"].get<std::string>();
    if (request.contains("model_id")) model_.modelId = request["model_id"].get<std::string>();
    if (request.contains("api_version")) model_.apiVersion = request["api_version"].get<std::string>();
    if (request.contains("streaming_total")) model_.streamingTotal = request["streaming_total"].get<int>();
    if (request.contains("light")) {
      const Json& change = request["light"];
      Light* light = model_.FindLight(change.value("id", std::string()));
      if (light == nullptr) {
        error = "no such light";
        return false;
      }
      if (change.contains("name")) light->name = change["name"].get<std::string>();
      if (change.contains("reachable")) light->reachable = change["reachable"].get<bool>();
      if (change.contains("on")) light->on = change["on"].get<bool>();
      if (change.contains("bri")) light->bri = change["bri"].get<int>();
      if (change.contains("position")) {
        // at() throws when fewer than three coordinates are given, so a short list ends as a bad
        // update.
        for (size_t i = 0; i < 3; ++i) light->position[i] = change["position"].at(i).get<double>();
        // Groups keep their own copy of each light's position, which has to follow the light.
        for (Group& g : model_.groups) {
          for (auto& [lightId, at] : g.locations) {
            if (lightId == light->id) at = light->position;
          }
        }
      }
    }
  } catch (const Json::exception& e) {
    error = std::string("bad update: ") + e.what();
    return false;
  }
  return true;
}

bool SimBridge::AddUser(const Json& request, std::string& error) {
  User user;
  // The random text is drawn even if the request brings a name, because arguments are evaluated
  // first; the shared engine therefore advances equally in both cases.
  user.name = request.value("username", RandomText(40, kUserAlphabet));
  user.clientKey = request.value("clientkey", RandomText(32, kHexAlphabet));
  user.deviceType = request.value("name", std::string("KvHue#test"));
  if (model_.FindUser(user.name) != nullptr) {
    error = "the user exists";
    return false;
  }
  model_.users.push_back(user);
  return true;
}

// Has three outcomes: true for switching on, false for switching off, and empty for other
// requests, including a body that is not JSON. Parsing without exceptions yields a discarded
// value, which is not an object.
std::optional<bool> SimBridge::StreamSwitch(const HttpRequest& request, const std::string& path) {
  if (request.method != "PUT" || path.find("/groups/") == std::string::npos) return std::nullopt;
  const Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object() || !body.contains("stream") || !body["stream"].is_object()) return std::nullopt;
  const Json& active = body["stream"].value("active", Json());
  if (!active.is_boolean()) return std::nullopt;
  return active.get<bool>();
}

// A POST drips only as pairing on the API root, and a PUT only if it switches streaming.
// Everything else is answered whole.
bool SimBridge::Drips(const HttpRequest& request, const std::string& path) const {
  if (!drip_ || !InScope(drip_->scope, request.tls)) return false;
  if (request.method == "POST") return drip_->pairing && (path == "/api" || path == "/api/");
  const std::optional<bool> on = StreamSwitch(request, path);
  return on && (*on ? drip_->streamOn : drip_->streamOff);
}

std::string SimBridge::BeforeHandshake() { return handshakeNoise_; }

// A handshake happens on HTTPS only, so the scope is tested as TLS; silence limited to HTTP lets
// it proceed.
bool SimBridge::SilentBeforeHandshake() { return silent_ && InScope(silentScope_, true); }

// The first fault that applies decides the answer, in the order silent, garbage, refused
// switch-off. In those cases the REST interface is not called and the model stays unchanged.
// Slowness is added on top of whichever answer was chosen.
HttpPlan SimBridge::Plan(const HttpRequest& request) {
  LoggedRequest entry;
  entry.index = requestCount_++;
  entry.timeMs = NowMs();
  entry.scheme = request.tls ? "https" : "http";
  entry.peer = request.peer;
  entry.method = request.method;
  entry.path = request.target.substr(0, request.target.find('?'));
  entry.body = Cut(request.body);
  if (entry.path.rfind("/api/", 0) == 0) {
    // "/api/abc/lights" gives the user "abc", while "/api/config" gives none.
    const std::string rest = entry.path.substr(5);
    const std::string first = rest.substr(0, rest.find('/'));
    if (!first.empty() && first != "config" && first != "nouser") entry.user = first;
  }

  HttpPlan plan;
  if (silent_ && InScope(silentScope_, request.tls)) {
    plan.kind = HttpPlan::Kind::Silent;
    entry.fault = "silent";
  } else if (garbage_ && InScope(garbageScope_, request.tls)) {
    plan.kind = garbageRaw_ ? HttpPlan::Kind::Raw : HttpPlan::Kind::Answer;
    plan.contentType = "application/octet-stream";
    plan.body = garbageBody_;
    entry.fault = "garbage";
    // The plan is already filled, so with a count of 1 this answer is still garbage and the next
    // one is normal. Without a count nothing is decremented.
    if (garbageLeft_ && --*garbageLeft_ == 0) garbage_ = false;
  } else if (switchOffRefused_ && StreamSwitch(request, entry.path) == false) {
    // Comparing the optional with false matches only a real switch-off; an empty one is not equal
    // to false, so unrelated requests pass on.
    if (switchOffRefused_->errorType) {
      plan.body = Json::array({RestApi::Error(*switchOffRefused_->errorType, entry.path, "internal error")}).dump();
    } else {
      plan.contentType = "application/octet-stream";
      plan.body = DefaultGarbage();
    }
    entry.fault = "stream_off_refused";
  } else {
    std::string user;
    const Json reply = rest_.Handle(request.method, entry.path, request.body, user);
    // Invalid UTF-8 taken over from a request is replaced, where the default handler would throw.
    plan.body = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    // By now the request has been carried out, so the model has changed before the first dripped
    // byte leaves.
    if (Drips(request, entry.path)) {
      plan.kind = HttpPlan::Kind::Drip;
      plan.dripLength = drip_->length;
      plan.dripInterval = drip_->interval;
      plan.dripCcs = drip_->ccs;
      plan.dripPadding = drip_->padding;
      entry.fault = "drip";
    }
  }
  // A silent plan has no answer to delay. Other faults combine with this one and are logged as,
  // for example, "garbage,slow".
  if (slow_ && InScope(slowScope_, request.tls) && plan.kind != HttpPlan::Kind::Silent) {
    plan.delay = *slow_;
    entry.fault = entry.fault.empty() ? "slow" : entry.fault + ",slow";
  }
  entry.reply = Cut(plan.body);
  requests_.push_back(std::move(entry));
  if (requests_.size() > kMaxLoggedRequests) requests_.pop_front();
  return plan;
}

// `since` is inclusive. After three requests, numbered 0 to 2, "next" is 3, and passing it back
// returns only what came later.
Json SimBridge::Requests(uint64_t since) const {
  Json list = Json::array();
  for (const LoggedRequest& r : requests_) {
    if (r.index < since) continue;
    list.push_back({{"index", r.index},
                    {"time_ms", r.timeMs},
                    {"scheme", r.scheme},
                    {"peer", r.peer},
                    {"method", r.method},
                    {"path", r.path},
                    {"body", r.body},
                    {"user", r.user},
                    {"reply", r.reply},
                    {"fault", r.fault}});
  }
  Json j;
  j["requests"] = list;
  j["next"] = requestCount_;
  return j;
}

// requestCount_ is kept, so a "next" value fetched before the clearing still works.
void SimBridge::ClearRequests() { requests_.clear(); }

// Before Start has made an identity the texts are empty.
Json SimBridge::Certificates() const {
  Json j;
  j["kind"] = CertificateKindName(certificateKind_);
  j["leaf"] = identity_ ? identity_->LeafPem() : std::string();
  j["root"] = identity_ ? identity_->RootPem() : std::string();
  j["served_chain"] = identity_ ? identity_->ServedChainPem() : std::string();
  return j;
}

Json SimBridge::Describe() const {
  Json d = model_.Describe();
  d["http_port"] = ports_.http;
  d["https_port"] = ports_.https;
  d["stream_port"] = ports_.stream;
  d["link_button"] = LinkButtonPressed();
  d["faults"] = FaultState();
  d["certificate_kind"] = CertificateKindName(certificateKind_);
  return d;
}

}  // namespace bridgesim

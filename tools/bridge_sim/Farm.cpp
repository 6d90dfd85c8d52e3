/*
 * Keeps the running bridges by id and carries out control requests on them. Handle checks the
 * request, answers the commands that concern the whole farm, and for the others looks up the
 * bridge and passes the work to it or to its stream receiver. Replies start as ok and gain fields,
 * while a failure returns an object with the reason. A second map ties owned bridges to the
 * connection that created them, and the two maps have to change together when a bridge goes away.
 */
#include "tools/bridge_sim/Farm.h"

#include <algorithm>
#include <cctype>

namespace bridgesim {

namespace asio = boost::asio;

namespace {

Json Fail(const std::string& why) { return Json{{"ok", false}, {"error", why}}; }
Json Ok() { return Json{{"ok", true}}; }

// A missing key gives the fallback, but a value of the wrong type throws a JSON exception, which
// Handle turns into a "bad request" reply.
template <typename T>
T Get(const Json& request, const char* key, T fallback) {
  if (!request.contains(key)) return fallback;
  return request.at(key).get<T>();
}

}  // namespace

// All bridges receive the same epoch, so times measured from it can be compared between them.
Farm::Farm(asio::io_context& io) : io_(io), epoch_(std::chrono::steady_clock::now()), random_(std::random_device{}()) {}

Farm::~Farm() { StopAll(); }

void Farm::StopAll() {
  for (auto& [id, bridge] : bridges_) bridge->Stop();
  bridges_.clear();
  owners_.clear();
}

bool Farm::AddressInUse(const std::string& address) const {
  return std::any_of(bridges_.begin(), bridges_.end(),
                     [&](const auto& entry) { return entry.second->model().address == address; });
}

std::string Farm::AllocateAddress() {
  for (;;) {
    const uint32_t n = nextAddress_++;
    const std::string address = "127.77." + std::to_string((n / 254) % 256) + "." + std::to_string(n % 254 + 1);
    if (!AddressInUse(address)) return address;
  }
}

// Draws 16 random upper-case digits, the same case that Find converts to, and draws again if the
// id is taken.
std::string Farm::AllocateId() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (;;) {
    std::string id;
    std::uniform_int_distribution<int> digit(0, 15);
    for (int i = 0; i < 16; ++i) id += kHex[digit(random_)];
    if (bridges_.count(id) == 0) return id;
  }
}

// Looks a bridge up without regard to the case of the id in the request. A missing id is treated
// as an empty one; when nothing matches, failure holds the reply and the result is null.
std::shared_ptr<SimBridge> Farm::Find(const Json& request, Json& failure) {
  std::string id = request.value("id", std::string());
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = bridges_.find(id);
  if (it == bridges_.end()) {
    failure = Fail("no bridge \"" + id + "\"");
    return nullptr;
  }
  return it->second;
}

// Builds, starts and registers a bridge. The id and address are filled in before BuildModel and
// checked for duplicates after it, so the checks see the values that the model ends up with.
Json Farm::Create(const Json& request, uint64_t connection) {
  BridgeModel model;
  model.id = request.contains("id") ? request["id"].get<std::string>() : AllocateId();
  model.address = request.contains("address") ? request["address"].get<std::string>() : AllocateAddress();
  std::string error;
  if (!BuildModel(request, model, error)) return Fail(error);
  if (bridges_.count(model.id) != 0) return Fail("a bridge " + model.id + " exists already");
  if (AddressInUse(model.address)) return Fail("the address " + model.address + " is in use");
  BridgePorts ports;
  ports.http = Get<uint16_t>(request, "http_port", 80);
  ports.https = Get<uint16_t>(request, "https_port", 443);
  ports.stream = Get<uint16_t>(request, "stream_port", 2100);
  CertificateKind kind = CertificateKind::SelfSigned;
  if (!ParseCertificateKind(request.value("certificate", std::string("self-signed")), kind)) {
    return Fail("certificate is \"self-signed\", \"chain\" or \"leaf\"");
  }
  auto bridge = std::make_shared<SimBridge>(io_, std::move(model), ports, kind, epoch_, random_);
  // Registration comes after a successful start, so a bridge that cannot start never shows up in
  // the maps.
  if (!bridge->Start(error)) return Fail(error);
  if (request.contains("stream_idle_timeout_ms")) {
    bridge->stream().SetIdleTimeout(std::chrono::milliseconds(request["stream_idle_timeout_ms"].get<int>()));
  }
  // The model was moved into the bridge above, so the id has to be read from there.
  const std::string id = bridge->id();
  bridges_[id] = bridge;
  // An owned bridge lives only as long as the connection that made it; the others stay until they
  // are deleted or the farm stops.
  if (request.value("owned", false)) owners_[id] = connection;
  Json reply = Ok();
  reply["bridge"] = bridge->Describe();
  return reply;
}

// Stops and removes the bridges that this connection owns. Connection numbers are not reused by
// the control server, so a later client cannot inherit them.
void Farm::ConnectionClosed(uint64_t connection) {
  for (auto it = owners_.begin(); it != owners_.end();) {
    if (it->second == connection) {
      if (auto bridge = bridges_.find(it->first); bridge != bridges_.end()) {
        bridge->second->Stop();
        bridges_.erase(bridge);
      }
      // Erasing invalidates the iterator; the returned one already points to the next entry, so it
      // is not advanced again.
      it = owners_.erase(it);
    } else {
      ++it;
    }
  }
}

// Takes the request by value because the coroutine may be suspended in a wait command and needs
// its own copy. JSON exceptions become error replies; an exception of another type leaves the
// coroutine and reaches the caller.
asio::awaitable<Json> Farm::Handle(Json request, uint64_t connection) {
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    co_return Fail("a request is an object with a \"cmd\"");
  }
  const std::string cmd = request["cmd"].get<std::string>();
  try {
    if (cmd == "ping") co_return Json{{"ok", true}, {"bridges", bridges_.size()}};
    if (cmd == "create") co_return Create(request, connection);
    if (cmd == "list") {
      Json list = Json::array();
      for (const auto& [id, bridge] : bridges_) list.push_back(bridge->Describe());
      Json reply = Ok();
      reply["bridges"] = list;
      co_return reply;
    }
    if (cmd == "shutdown") {
      // Posted, so the callback runs from the io_context's loop and not in the middle of this
      // request.
      if (onShutdown) asio::post(io_, onShutdown);
      co_return Ok();
    }

    Json failure;
    // This shared pointer keeps the bridge alive while a wait is suspended, even if another
    // connection deletes it meanwhile. It also keeps the id readable in "delete" after the map
    // entry is gone.
    std::shared_ptr<SimBridge> bridge = Find(request, failure);
    if (!bridge) co_return failure;
    std::string error;
    Json reply = Ok();
    if (cmd == "delete") {
      bridge->Stop();
      bridges_.erase(bridge->id());
      owners_.erase(bridge->id());
    } else if (cmd == "describe") {
      reply["bridge"] = bridge->Describe();
    } else if (cmd == "move") {
      const std::string address = request.value("address", std::string());
      // The bridge itself is among those searched, so a move to its present address is refused
      // too.
      if (AddressInUse(address)) co_return Fail("the address " + address + " is in use");
      if (!bridge->MoveTo(address, error)) co_return Fail(error);
      reply["bridge"] = bridge->Describe();
    } else if (cmd == "press_link_button") {
      bridge->PressLinkButton(std::chrono::milliseconds(request.value("duration_ms", 30000)));
    } else if (cmd == "release_link_button") {
      bridge->ReleaseLinkButton();
    } else if (cmd == "add_user") {
      if (!bridge->AddUser(request, error)) co_return Fail(error);
      reply["bridge"] = bridge->Describe();
    } else if (cmd == "update") {
      if (!bridge->Update(request, error)) co_return Fail(error);
    } else if (cmd == "set_fault") {
      if (!bridge->SetFault(request, error)) co_return Fail(error);
      reply["faults"] = bridge->Describe()["faults"];
    } else if (cmd == "clear_fault") {
      // A request without "fault" counts as "all"; past this test the key is known to exist.
      if (request.value("fault", std::string("all")) == "all") {
        bridge->ClearAllFaults();
      } else if (!bridge->ClearFault(request["fault"].get<std::string>(), error)) {
        co_return Fail(error);
      }
      reply["faults"] = bridge->Describe()["faults"];
    } else if (cmd == "requests") {
      reply.update(bridge->Requests(request.value("since", uint64_t{0})));
    } else if (cmd == "clear_requests") {
      bridge->ClearRequests();
    } else if (cmd == "stream_status") {
      reply.update(bridge->stream().Status());
    } else if (cmd == "frames") {
      reply.update(bridge->stream().Frames(request.value("since", uint64_t{0}), request.value("max", size_t{1000}),
                                           request.value("lights", true)));
    } else if (cmd == "last_colours") {
      reply["lights"] = bridge->stream().LastColours();
      reply["total"] = bridge->stream().accepted();
    } else if (cmd == "clear_frames") {
      bridge->stream().ClearRecords();
    } else if (cmd == "wait_frames") {
      uint64_t target = request.value("count", uint64_t{1});
      // With "more" the count is relative: with 12 frames accepted so far, a count of 5 waits for
      // a total of 17. Without it the count is the total itself, which may have been reached
      // already.
      if (request.value("more", false)) target += bridge->stream().accepted();
      // Keeps the wait between 0 and two minutes: -1 becomes 0 and 300000 becomes 120000.
      const auto timeout = std::chrono::milliseconds(std::clamp(request.value("timeout_ms", 5000), 0, 120000));
      const bool reached = co_await bridge->stream().WaitForFrames(target, timeout);
      // Replaces the initial ok; the total is reported after a timeout as well, so the client can
      // see how far it got.
      reply["ok"] = reached;
      reply["total"] = bridge->stream().accepted();
      if (!reached) reply["error"] = "timeout";
    } else if (cmd == "wait_colour") {
      // The first frame from now on in which the light (or every light of the frame) has this colour.
      const auto light =
          request.contains("light") ? std::optional<uint16_t>(request["light"].get<uint16_t>()) : std::nullopt;
      // All three parts are required; at() throws for a missing one, which ends as a "bad request"
      // reply.
      const uint16_t r = request.at("r").get<uint16_t>();
      const uint16_t g = request.at("g").get<uint16_t>();
      const uint16_t b = request.at("b").get<uint16_t>();
      const auto timeout = std::chrono::milliseconds(std::clamp(request.value("timeout_ms", 5000), 0, 120000));
      // With a light given, the others are skipped; without one, a single differing light rejects
      // the frame. If light 1 is red and light 2 blue, waiting for red succeeds for light 1 but
      // not for the whole frame. The flag rejects frames that are empty or lack the wanted light.
      auto matches = [light, r, g, b](const FrameRecord& record) {
        bool any = false;
        for (const LightColour& c : record.frame.lights) {
          if (light && c.lightId != *light) continue;
          if (c.red != r || c.green != g || c.blue != b) return false;
          any = true;
        }
        return any;
      };
      const std::optional<FrameRecord> found = co_await bridge->stream().WaitForFrame(matches, timeout);
      reply["ok"] = found.has_value();
      if (found) {
        reply["frame"] = StreamReceiver::FrameJson(*found, true);
      } else {
        reply["error"] = "timeout";
      }
    } else if (cmd == "power_off") {
      bridge->PowerOff();
    } else if (cmd == "power_on") {
      if (!bridge->PowerOn(error)) co_return Fail(error);
    } else if (cmd == "certificates") {
      reply.update(bridge->Certificates());
    } else {
      // Reached only once the bridge was found, so an unknown command with an unknown id reports
      // the missing bridge instead.
      co_return Fail("unknown command \"" + cmd + "\"");
    }
    co_return reply;
  } catch (const Json::exception& e) {
    co_return Fail(std::string("bad request: ") + e.what());
  }
}

}  // namespace bridgesim

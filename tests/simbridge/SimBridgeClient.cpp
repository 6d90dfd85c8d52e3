/*
 * Drives the simulated bridge farm over one TCP connection that carries a JSON object per line in
 * each direction. Bridge methods build a command, Command adds the bridge's id, and Farm::Expect
 * passes it to Farm::Call, which writes the line, waits for the answer and turns failures into
 * ControlError. The two waiting methods use Call directly, because there a negative answer is a
 * result and not an error. A mutex in Farm lets one exchange run at a time, so answers need no
 * matching to requests.
 */
#include "tests/simbridge/SimBridgeClient.h"

#include <cstdlib>
#include <random>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

namespace simbridge {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Applies to connecting and to calls that pass no timeout.
constexpr std::chrono::milliseconds kDefaultTimeout{15000};

// The generator is shared between calls and threads, so the mutex guards its state. The
// distribution includes its upper bound, hence size() - 1, and the alphabet must not be empty.
std::string RandomText(size_t length, const std::string& alphabet) {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += alphabet[pick(random)];
  return text;
}

}  // namespace

PairedUser MakePairedUser() {
  return {RandomText(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
          RandomText(32, "0123456789ABCDEF")};
}

// The io_context runs only inside RunUntil, so handlers execute on the calling thread. io is
// declared before socket because the socket is built on it and must be destroyed first. buffer
// lives across calls, since a read may bring in bytes beyond the current line.
struct Farm::Connection {
  asio::io_context io;
  tcp::socket socket{io};
  std::string buffer;

  // Runs the io_context until `done` or the deadline; false when the deadline came first.
  bool RunUntil(const bool& done, std::chrono::milliseconds timeout) {
    // An io_context that ran out of work stays stopped; without the restart, the next run would
    // return at once without handling anything.
    io.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done is a reference to the caller's flag, set by a handler that runs inside this loop.
    // Handlers run one at a time so that the flag is checked after each.
    while (!done && std::chrono::steady_clock::now() < deadline) {
      io.run_one_until(deadline);
    }
    return done;
  }
};

bool Farm::Available() {
  const char* endpoint = std::getenv("KVHUE_SIMBRIDGE");
  return endpoint != nullptr && *endpoint != '\0';
}

std::unique_ptr<Farm> Farm::FromEnvironment() {
  const char* endpoint = std::getenv("KVHUE_SIMBRIDGE");
  if (endpoint == nullptr || *endpoint == '\0') {
    throw ControlError("KVHUE_SIMBRIDGE is not set: run the test with the simulated bridge (kv_add_test SIMBRIDGE)");
  }
  const std::string text(endpoint);
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw ControlError("KVHUE_SIMBRIDGE is not HOST:PORT: " + text);
  unsigned long port = 0;
  try {
    port = std::stoul(text.substr(colon + 1));
  } catch (...) {
    throw ControlError("KVHUE_SIMBRIDGE is not HOST:PORT: " + text);
  }
  // Checked before the narrowing cast, which would turn 65537 into port 1.
  if (port == 0 || port > 65535) throw ControlError("KVHUE_SIMBRIDGE has no valid port: " + text);
  return std::make_unique<Farm>(text.substr(0, colon), static_cast<uint16_t>(port));
}

Farm::Farm(const std::string& host, uint16_t port) : connection_(std::make_unique<Connection>()) {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) throw ControlError("not an address: " + host);
  bool done = false;
  boost::system::error_code result;
  connection_->socket.async_connect(tcp::endpoint(address, port), [&](const boost::system::error_code& e) {
    result = e;
    done = true;
  });
  // A time-out leaves result unset, which is how the message below tells it from a refused
  // connection.
  if (!connection_->RunUntil(done, kDefaultTimeout) || result) {
    throw ControlError("cannot reach the simulated bridge at " + host + ":" + std::to_string(port) +
                       (result ? ": " + result.message() : std::string(": time-out")));
  }
  // Requests are single short lines that wait for an answer, so they should leave without being
  // held back for more data. A failure to set the option is ignored.
  connection_->socket.set_option(tcp::no_delay(true), ec);
}

Farm::~Farm() {
  boost::system::error_code ignored;
  connection_->socket.close(ignored);
}

Json Farm::Call(const Json& request, std::chrono::milliseconds timeout) {
  // Zero, the default argument, stands for "no timeout given".
  if (timeout.count() <= 0) timeout = kDefaultTimeout;
  // Held for the whole exchange, so another thread's call waits here until this one is answered.
  // That waiting does not count towards its timeout.
  std::lock_guard<std::mutex> lock(mutex_);
  Connection& c = *connection_;
  // dump() without indentation gives one line and escapes line breaks inside strings, so the
  // appended newline is the only one and marks the end of the request.
  const std::string line = request.dump() + "\n";
  bool done = false;
  boost::system::error_code failure;
  size_t lineEnd = 0;
  // The handlers refer to line, done, failure and lineEnd on this stack frame, so the function
  // must not return while one of them can still run.
  asio::async_write(c.socket, asio::buffer(line), [&](const boost::system::error_code& e, size_t) {
    if (e) {
      failure = e;
      done = true;
      return;
    }
    asio::async_read_until(c.socket, asio::dynamic_buffer(c.buffer), '\n',
                           [&](const boost::system::error_code& e2, size_t n) {
                             failure = e2;
                             lineEnd = n;
                             done = true;
                           });
  });
  if (!c.RunUntil(done, timeout)) {
    boost::system::error_code ignored;
    c.socket.close(ignored);  // the connection's state is unknown now; nothing more goes over it
    // Closing the socket cancels the pending operation, but its handler still has to run. It is
    // given up to a second to do so while the locals it refers to exist. Later calls then fail on
    // the closed socket with ControlError.
    c.RunUntil(done, std::chrono::milliseconds(1000));
    throw ControlError("the simulated bridge did not answer " + request.value("cmd", std::string("?")));
  }
  if (failure) throw ControlError("control connection failed: " + failure.message());
  // lineEnd counts the newline too. With {"ok":true} and a newline followed by "xyz" in the buffer
  // it is 12, and the erase leaves "xyz" for the next call.
  const std::string reply = c.buffer.substr(0, lineEnd);
  c.buffer.erase(0, lineEnd);
  // The false argument turns off parse exceptions; bad text gives a discarded value, which the
  // next line reports together with the text itself.
  Json parsed = Json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw ControlError("the farm answered no JSON: " + reply);
  return parsed;
}

Json Farm::Expect(const Json& request, std::chrono::milliseconds timeout) {
  Json reply = Call(request, timeout);
  // An answer without an "ok" member counts as a failure.
  if (!reply.value("ok", false)) {
    throw ControlError(request.value("cmd", std::string("?")) + ": " + reply.value("error", std::string("failed")));
  }
  return reply;
}

Bridge Farm::CreateBridge(Json settings) {
  settings["cmd"] = "create";
  // Ownership ties the bridge's life to this connection, unless the caller has set the member
  // itself.
  if (!settings.contains("owned")) settings["owned"] = true;
  const Json reply = Expect(settings);
  return Bridge(*this, reply["bridge"]);
}

// Keeps a plain pointer to the farm, so the Farm must outlive its bridges. Members that the
// description lacks become empty strings or port 0.
Bridge::Bridge(Farm& farm, const Json& description)
    : farm_(&farm),
      id_(description.value("id", std::string())),
      address_(description.value("address", std::string())),
      httpPort_(description.value("http_port", uint16_t{0})),
      httpsPort_(description.value("https_port", uint16_t{0})),
      streamPort_(description.value("stream_port", uint16_t{0})) {}

Json Bridge::Command(Json request, std::chrono::milliseconds timeout) {
  // Set last, so an "id" inside the caller's request is overwritten by this bridge's own.
  request["id"] = id_;
  return farm_->Expect(request, timeout);
}

Json Bridge::Describe() { return Command({{"cmd", "describe"}})["bridge"]; }
void Bridge::Delete() { Command({{"cmd", "delete"}}); }

void Bridge::MoveTo(const std::string& address) {
  const Json reply = Command({{"cmd", "move"}, {"address", address}});
  // Stores the address that the farm reports, or the requested one if it reports none. When the
  // command fails, Command throws and the old address stays.
  address_ = reply["bridge"].value("address", address);
}

void Bridge::PowerOff() { Command({{"cmd", "power_off"}}); }
void Bridge::PowerOn() { Command({{"cmd", "power_on"}}); }

void Bridge::PressLinkButton(std::chrono::milliseconds howLong) {
  Command({{"cmd", "press_link_button"}, {"duration_ms", howLong.count()}});
}

void Bridge::ReleaseLinkButton() { Command({{"cmd", "release_link_button"}}); }

void Bridge::AddUser(const PairedUser& user, const std::string& deviceType) {
  Command({{"cmd", "add_user"}, {"username", user.userName}, {"clientkey", user.clientKey}, {"name", deviceType}});
}

void Bridge::Update(const Json& changes) {
  Json request = changes;
  // Written after the copy, so a "cmd" member in changes cannot replace the command.
  request["cmd"] = "update";
  Command(request);
}

void Bridge::SetFault(const std::string& name, const Json& parameters) {
  Json request = parameters;
  request["cmd"] = "set_fault";
  request["fault"] = name;
  Command(request);
}

void Bridge::ClearFault(const std::string& name) { Command({{"cmd", "clear_fault"}, {"fault", name}}); }

std::vector<LoggedRequest> Bridge::Requests(uint64_t since) {
  const Json reply = Command({{"cmd", "requests"}, {"since", since}});
  std::vector<LoggedRequest> list;
  for (const Json& r : reply["requests"]) {
    LoggedRequest entry;
    entry.index = r.value("index", uint64_t{0});
    entry.scheme = r.value("scheme", std::string());
    entry.method = r.value("method", std::string());
    entry.path = r.value("path", std::string());
    entry.body = r.value("body", std::string());
    entry.user = r.value("user", std::string());
    entry.reply = r.value("reply", std::string());
    entry.fault = r.value("fault", std::string());
    list.push_back(std::move(entry));
  }
  return list;
}

void Bridge::ClearRequests() { Command({{"cmd", "clear_requests"}}); }
Json Bridge::StreamStatus() { return Command({{"cmd", "stream_status"}}); }

namespace {

ReceivedFrame ReadFrame(const Json& f) {
  ReceivedFrame frame;
  frame.index = f.value("index", uint64_t{0});
  frame.monotonicUs = f.value("monotonic_us", int64_t{0});
  frame.sequence = f.value("sequence", uint8_t{0});
  frame.colourSpace = f.value("colour_space", uint8_t{0});
  frame.transport = f.value("transport", std::string());
  // Frames fetched with withLights false may come without this member; the list then stays empty.
  if (f.contains("lights")) {
    for (const Json& l : f["lights"]) {
      // A light is an array of id, red, green and blue: [7, 65535, 32767, 0] becomes light 7 with
      // red 65535, green 32767 and blue 0.
      frame.lights.push_back({l[0].get<uint16_t>(), l[1].get<uint16_t>(), l[2].get<uint16_t>(), l[3].get<uint16_t>()});
    }
  }
  return frame;
}

}  // namespace

std::vector<ReceivedFrame> Bridge::Frames(uint64_t since, size_t max, bool withLights) {
  const Json reply = Command({{"cmd", "frames"}, {"since", since}, {"max", max}, {"lights", withLights}});
  std::vector<ReceivedFrame> frames;
  for (const Json& f : reply["frames"]) frames.push_back(ReadFrame(f));
  return frames;
}

std::optional<ReceivedFrame> Bridge::WaitForColour(uint16_t lightId, uint16_t red, uint16_t green, uint16_t blue,
                                                   std::chrono::milliseconds timeout) {
  Json request = {{"cmd", "wait_colour"}, {"r", red}, {"g", green}, {"b", blue}, {"timeout_ms", timeout.count()}};
  // Leaving the member out is how the request says that the whole frame must have the colour.
  if (lightId != 0) request["light"] = lightId;
  request["id"] = id_;
  // The farm does the waiting, so the client allows 10 seconds more than that; otherwise it could
  // give up first and close the connection. Other threads' calls on this farm wait meanwhile.
  const Json reply = farm_->Call(request, timeout + std::chrono::seconds(10));
  // Whatever the reason for a negative answer, the caller sees it as no frame.
  if (!reply.value("ok", false)) return std::nullopt;
  return ReadFrame(reply["frame"]);
}

std::map<uint16_t, LightColour> Bridge::LastColours() {
  const Json reply = Command({{"cmd", "last_colours"}});
  std::map<uint16_t, LightColour> colours;
  for (const auto& [key, value] : reply["lights"].items()) {
    // JSON object keys are text, so "12" is turned back into light id 12.
    const auto id = static_cast<uint16_t>(std::stoul(key));
    colours[id] = {id, value.value("r", uint16_t{0}), value.value("g", uint16_t{0}), value.value("b", uint16_t{0})};
  }
  return colours;
}

void Bridge::ClearFrames() { Command({{"cmd", "clear_frames"}}); }

bool Bridge::WaitForFrames(uint64_t count, std::chrono::milliseconds timeout, bool more) {
  Json request = {{"cmd", "wait_frames"}, {"count", count}, {"timeout_ms", timeout.count()}, {"more", more}};
  request["id"] = id_;
  // As in WaitForColour, the longer client timeout leaves the farm time to answer that the wait
  // ran out, which is returned as false and not thrown.
  const Json reply = farm_->Call(request, timeout + std::chrono::seconds(10));
  return reply.value("ok", false);
}

Json Bridge::Certificates() { return Command({{"cmd", "certificates"}}); }

}  // namespace simbridge

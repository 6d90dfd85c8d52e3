// The simulated bridge itself, run as the separate program that other tests use (the test
// launcher starts it and exports KVHUE_SIMBRIDGE), seen from the outside as a client would see it.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/simbridge/SimBridgeClient.h"
#include "tests/simbridge/TestPeers.h"

namespace {

using namespace std::chrono_literals;
using simbridge::Json;
using simbridge::testing::DtlsPeer;
using simbridge::testing::HttpRequest;
using simbridge::testing::MakeFrame;

// What the client sends to pair: a text body whose last member ends with a line feed.
constexpr const char* kPairingBody = "{\"devicetype\": \"KvTest#PC\", \"generateclientkey\": true\n}";
// A PUT of this body to GroupUrl() has to succeed before the bridge takes frames, so the streaming
// tests send it first.
constexpr const char* kActivate = "{\"stream\":{\"active\":true}}";
constexpr const char* kDeactivate = "{\"stream\":{\"active\":false}}";

// The cast to unsigned char comes first because std::tolower is undefined for a negative value,
// which a plain char above 127 can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Parsing with exceptions off turns a bad body into a discarded value, and the empty body of an
// unanswered request ends the same way. is_object(), is_array() and contains() are then false, but
// value() and [0] throw, so a test that needs a clear failure asserts the shape first.
Json Parse(const simbridge::testing::HttpResult& result) { return Json::parse(result.body, nullptr, false); }

// Reads the code out of a reply such as [{"error":{"type":101}}], which gives 101. A success, an
// empty array or a discarded value gives 0, so tests compare with the exact code they expect and
// not merely with non-zero.
int ErrorType(const Json& reply) {
  if (!reply.is_array() || reply.empty() || !reply[0].contains("error")) return 0;
  return reply[0]["error"].value("type", 0);
}

// Each test gets a fresh fixture with its own farm connection. MakeBridge() has to run before
// GroupUrl() or a use of user_, because it is what fills user_ in. The bridges are locals of the
// test bodies, so they are destroyed before farm_.
class SimulatedBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use farm_
    // without checking it for null.
    ASSERT_TRUE(simbridge::Farm::Available()) << "run through the simulated bridge's launcher";
    farm_ = simbridge::Farm::FromEnvironment();
  }

  // A bridge with one pre-paired user and lights 7 and 12 in entertainment group 1.
  simbridge::Bridge MakeBridge(Json settings = Json::object()) {
    // Each call replaces user_. In a test with two bridges, user_ and GroupUrl() belong to the one
    // made last.
    user_ = simbridge::MakePairedUser();
    // Settings passed by the test win over these defaults. A test that passes its own "users"
    // therefore has a bridge that was not told of user_.
    if (!settings.contains("users")) {
      settings["users"] = Json::array({{{"username", user_.userName}, {"clientkey", user_.clientKey}}});
    }
    if (!settings.contains("lights")) {
      settings["lights"] =
          Json::array({{{"id", "7"}, {"position", {-0.5, 0.5, 0.0}}}, {{"id", "12"}, {"position", {0.5, 0.5, 0.0}}}});
    }
    // Some tests call HttpRequest with a literal 80, for example when the Bridge object no longer
    // knows the old address, so the port is fixed here.
    if (!settings.contains("http_port")) settings["http_port"] = 80;
    return farm_->CreateBridge(settings);
  }

  // Address and port are read from the bridge on every call, so requests follow a bridge that has
  // moved. The time limit matters most where no answer is expected, since such a call lasts for
  // all of it.
  simbridge::testing::HttpResult Rest(const simbridge::Bridge& bridge, const std::string& method,
                                      const std::string& path, const std::string& body = {}, bool tls = false,
                                      std::chrono::milliseconds timeout = 5s) {
    return HttpRequest(bridge.address(), tls ? bridge.httpsPort() : bridge.httpPort(), tls, method, path, body,
                       timeout);
  }

  std::string GroupUrl(const std::string& group = "1") { return "/api/" + user_.userName + "/groups/" + group; }

  std::unique_ptr<simbridge::Farm> farm_;
  // Empty until MakeBridge() has run; its key is the hex text that DtlsPeer turns into bytes.
  simbridge::PairedUser user_;
};

TEST_F(SimulatedBridgeTest, AnswersTheCandidateCheckLikeABridge) {
  simbridge::Bridge bridge = MakeBridge({{"api_version", "1.24.0"}, {"model_id", "BSB002"}});
  // Both forms are tried: a user name that the bridge was never given, and no user name at all.
  for (const char* path : {"/api/nouser/config", "/api/config"}) {
    const Json config = Parse(Rest(bridge, "GET", path));
    // This also catches a request that was not answered, and it has to stop the test here because
    // value() throws on anything but an object.
    ASSERT_TRUE(config.is_object()) << path;
    EXPECT_EQ(config.value("bridgeid", ""), bridge.id());
    EXPECT_EQ(config.value("apiversion", ""), "1.24.0");
    EXPECT_EQ(config.value("modelid", ""), "BSB002");
    EXPECT_FALSE(config.contains("whitelist")) << "a user-less answer names no users";
  }
}

// The first certificate sent is the one that carries the name. With "chain" the root follows it,
// so front and back differ; with the other two kinds the single certificate is both front and
// back.
TEST_F(SimulatedBridgeTest, NamesItsCertificateAfterTheLowerCaseIdInEveryKind) {
  struct Case {
    const char* kind;
    size_t chainLength;
    bool lastIsLeaf;
  };
  for (const Case& c : {Case{"self-signed", 1, true}, Case{"chain", 2, false}, Case{"leaf", 1, true}}) {
    simbridge::Bridge bridge = MakeBridge({{"certificate", c.kind}});
    const auto result = Rest(bridge, "GET", "/api/nouser/config", {}, true);
    ASSERT_TRUE(result.answered) << c.kind << ": " << result.error;
    // Has to be fatal: front() and back() below are undefined on an empty chain.
    ASSERT_EQ(result.chain.size(), c.chainLength) << c.kind;
    EXPECT_EQ(simbridge::testing::CommonName(result.chain.front()), Lower(bridge.id())) << c.kind;
    const Json pems = bridge.Certificates();
    // Compares PEM text, so the two sides must agree to the byte, line ends included.
    EXPECT_EQ(result.chain.back(), c.lastIsLeaf ? pems["leaf"].get<std::string>() : pems["root"].get<std::string>())
        << c.kind;
  }
}

// A device that claims to be another bridge tells that bridge's id everywhere a client can read one, over a
// certificate of its own, and is steered by its own id.
TEST_F(SimulatedBridgeTest, ABridgeThatClaimsAnotherIdTellsItWithACertificateOfItsOwn) {
  simbridge::Bridge real = MakeBridge();
  // The id is passed in lower case, yet Describe() below gives it back exactly as real.id() spells
  // it, so the farm brings the case into line. From here on user_ is the claimant's user.
  simbridge::Bridge claimant = MakeBridge({{"claims_id", Lower(real.id())}});
  EXPECT_NE(claimant.id(), real.id());
  EXPECT_EQ(claimant.Describe().value("claims_id", ""), real.id());
  const Json config = Parse(Rest(claimant, "GET", "/api/nouser/config"));
  EXPECT_EQ(config.value("bridgeid", ""), real.id());
  EXPECT_EQ(config.value("mac", ""), Parse(Rest(real, "GET", "/api/nouser/config")).value("mac", ""));
  const auto told = Rest(claimant, "GET", "/api/nouser/config", {}, true);
  ASSERT_TRUE(told.answered) << told.error;
  EXPECT_EQ(simbridge::testing::CommonName(told.chain.front()), Lower(real.id()));
  // The name matches the real bridge but the certificate does not, which is how a client that has
  // pinned the real one can tell them apart.
  EXPECT_NE(told.chain.back(), real.Certificates()["leaf"].get<std::string>());
  // Two requests reached the claimant, one plain and one over TLS. The mac lookup went to the real
  // bridge and must not be counted here.
  EXPECT_EQ(claimant.Requests().size(), 2u) << "the claimant keeps its own record";
  // Call() hands back the refusal as a reply with "ok" false, so a malformed id can be checked
  // without catching an exception.
  EXPECT_FALSE(farm_->Call({{"cmd", "create"}, {"claims_id", "not an id"}})["ok"].get<bool>());
}

TEST_F(SimulatedBridgeTest, PairsOnlyWhileTheLinkButtonIsPressed) {
  simbridge::Bridge bridge = MakeBridge();
  // Nothing has pressed the button yet, so this has to come before PressLinkButton.
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "POST", "/api", kPairingBody))), 101);

  // The press lasts five seconds, and the pairing request has to arrive within that time.
  bridge.PressLinkButton(5s);
  const Json granted = Parse(Rest(bridge, "POST", "/api", kPairingBody));
  ASSERT_TRUE(granted.is_array() && granted[0].contains("success")) << granted.dump();
  const std::string user = granted[0]["success"].value("username", "");
  const std::string key = granted[0]["success"].value("clientkey", "");
  EXPECT_FALSE(user.empty());
  // Two hex digits make one byte, so 32 digits are the 16-byte key that a DTLS client uses.
  EXPECT_EQ(key.size(), 32U);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; }));

  // The user granted a moment ago is used at once, and over TLS although it was paired over plain
  // HTTP: both ports know the same users.
  const Json full = Parse(Rest(bridge, "GET", "/api/" + user, {}, true));
  ASSERT_TRUE(full.is_object());
  EXPECT_TRUE(full.contains("config") && full.contains("groups") && full.contains("lights"));
  EXPECT_TRUE(full["config"]["whitelist"].contains(user));
  // The name listed for a user is the "devicetype" it sent when pairing.
  EXPECT_EQ(full["config"]["whitelist"][user].value("name", ""), "KvTest#PC");
  EXPECT_EQ(full["groups"]["1"].value("type", ""), "Entertainment");
  EXPECT_EQ(full["groups"]["1"]["locations"]["7"], Json({-0.5, 0.5, 0.0}));
  // One stream is free because no group is active. The default of -1 makes a missing member fail
  // instead of passing for a number.
  EXPECT_EQ(full["capabilities"]["streaming"].value("available", -1), 1);

  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "GET", "/api/nobody"))), 1);
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "GET", "/api/nobody/groups"))), 1);
}

// The same pairing body that a newer bridge grants is refused here because of "generateclientkey";
// without that member the bridge pairs but gives no key, so such a user cannot stream over DTLS.
TEST_F(SimulatedBridgeTest, AnOldBridgeRefusesToGenerateAClientKey) {
  simbridge::Bridge bridge = MakeBridge({{"api_version", "1.21.0"}});
  bridge.PressLinkButton(5s);
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "POST", "/api", kPairingBody))), 6);
  // The button is not pressed again: the refused request did not use up the first press, so this
  // one is still within its five seconds.
  const Json granted = Parse(Rest(bridge, "POST", "/api", "{\"devicetype\": \"KvTest#PC\"}"));
  ASSERT_TRUE(granted.is_array() && granted[0].contains("success")) << granted.dump();
  EXPECT_FALSE(granted[0]["success"].contains("clientkey"));
}

// Follows one session from refusal to close. The frame counts build on each other: ten good
// frames, one refused, one more good one, then one that must not arrive.
TEST_F(SimulatedBridgeTest, StreamsOverDtlsOnlyWhileTheGroupIsActive) {
  simbridge::Bridge bridge = MakeBridge();
  std::string error;
  {
    // The block destroys this peer, and with it its socket, before the real one is made. A failing
    // handshake can take its whole time limit, hence the short one.
    DtlsPeer early(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
    EXPECT_FALSE(early.Handshake(1500ms, error)) << "no group is active yet";
  }
  // Compares the whole success member as text, so an additional member or another path in it would
  // fail as well.
  ASSERT_EQ(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate, true))[0].value("success", Json()).dump(),
            "{\"/groups/1/stream/active\":true}");

  DtlsPeer peer(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  ASSERT_TRUE(peer.Handshake(10s, error)) << error;
  EXPECT_EQ(peer.Cipher(), "PSK-AES128-GCM-SHA256");
  // Multiplying by 257 puts the same byte in both halves of a channel: for n = 9 it is 2313, or
  // 0x0909. The products are ints, so they need the explicit uint16_t to be allowed inside braces.
  for (uint16_t n = 0; n < 10; ++n) {
    ASSERT_TRUE(peer.Send(MakeFrame(static_cast<uint8_t>(n),
                                    {{7, uint16_t(n * 257), 0, 65535}, {12, 1, uint16_t(255 * 257), uint16_t(n)}})));
  }
  ASSERT_TRUE(peer.Send(MakeFrame(10, {{99, 1, 2, 3}})));  // a light of no group: refused, not fatal
  // Waits for the ten good frames before the next step; the frame for light 99 does not count
  // towards them.
  ASSERT_TRUE(bridge.WaitForFrames(10, 10s));
  // WaitForColour blocks this thread, so the frame it waits for has to come from another. This
  // thread leaves the peer alone until join(), so two threads never use its SSL object at once.
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    (void)peer.Send(MakeFrame(11, {{7, 100, 200, 300}}));
  });
  const auto colour = bridge.WaitForColour(7, 100, 200, 300, 10s);
  // The join has to come before the ASSERT below, which returns from the test on failure:
  // destroying a thread that was not joined ends the whole program.
  later.join();
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->sequence, 11);
  EXPECT_GT(colour->monotonicUs, 0);

  const std::vector<simbridge::ReceivedFrame> frames = bridge.Frames();
  // Ten frames from the loop and the one from the thread make eleven. The refused frame is not
  // kept, so index n in the loop below is also sequence n.
  ASSERT_EQ(frames.size(), 11U);
  for (uint16_t n = 0; n < 10; ++n) {
    EXPECT_EQ(frames[n].sequence, n);
    EXPECT_EQ(frames[n].transport, "dtls");
    ASSERT_EQ(frames[n].lights.size(), 2U);
    EXPECT_EQ(frames[n].lights[0].red, n * 257);
    EXPECT_EQ(frames[n].lights[1].green, 255 * 257);
  }
  const auto last = bridge.LastColours();
  EXPECT_EQ(last.at(7).green, 200);
  // The last frame named only light 7, so light 12 keeps the colour from the loop's final frame,
  // where n was 9.
  EXPECT_EQ(last.at(12).blue, 9);
  Json status = bridge.StreamStatus();
  EXPECT_EQ(status.value("frames_refused", 0), 1);
  EXPECT_EQ(status["session"].value("identity", ""), user_.userName);

  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate, true))[0].contains("success"));
  // Send() only tells that the datagram went out, so it succeeds even though the bridge has
  // dropped the session.
  ASSERT_TRUE(peer.Send(MakeFrame(12, {{7, 1, 1, 1}})));
  // Eleven frames have arrived, so only a twelfth could end this wait early. When all is well it
  // runs its full time, so it is kept short.
  EXPECT_FALSE(bridge.WaitForFrames(12, 300ms)) << "the session ended with the group";
  status = bridge.StreamStatus();
  EXPECT_TRUE(status["session"].is_null());
  // A finished session leaves "session" but stays in the "sessions" history with its last state.
  EXPECT_EQ(status["sessions"].back().value("state", ""), "closed");
}

TEST_F(SimulatedBridgeTest, RefusesAWrongKeyAndASecondSession) {
  simbridge::Bridge bridge = MakeBridge();
  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  std::string error;
  std::string wrongKey = user_.clientKey;
  // Changes one digit to one that is sure to differ: a leading '0' becomes '1' and everything else
  // becomes '0'. The key stays valid hex of the same length, so only its value can cause the
  // refusal.
  wrongKey[0] = wrongKey[0] == '0' ? '1' : '0';
  {
    DtlsPeer wrong(bridge.address(), bridge.streamPort(), user_.userName, wrongKey);
    EXPECT_FALSE(wrong.Handshake(2s, error));
  }
  // A session that never carries data (its client may never have seen the last flight) gives way.
  DtlsPeer quiet(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  ASSERT_TRUE(quiet.Handshake(10s, error)) << error;
  EXPECT_EQ(bridge.StreamStatus().value("handshakes_failed", 0), 1) << "the wrong key never got through";
  // The quiet session is still open but has sent nothing, so the bridge lets this handshake take
  // its place.
  DtlsPeer first(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  ASSERT_TRUE(first.Handshake(10s, error)) << error;
  ASSERT_TRUE(first.Send(MakeFrame(0, {{7, 1, 2, 3}})));
  // The frame has to arrive before the second peer tries. Until then this session is as quiet as
  // the one it replaced, and it would give way too.
  ASSERT_TRUE(bridge.WaitForFrames(1, 10s));

  // One that streams holds the port.
  DtlsPeer second(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  EXPECT_FALSE(second.Handshake(1s, error)) << "one session at a time";
  ASSERT_TRUE(first.Send(MakeFrame(1, {{7, 1, 2, 3}})));
  EXPECT_TRUE(bridge.WaitForFrames(2, 10s));
  const Json status = bridge.StreamStatus();
  // A lower bound, because a client repeats its hello while it gets no answer and the number
  // depends on timing.
  EXPECT_GE(status.value("hellos_refused", 0), 1);
  // Index 0 is the failed attempt with the wrong key and index 1 is the quiet session. The session
  // that streams comes after them.
  EXPECT_EQ(status["sessions"][1].value("state", ""), "replaced");
}

TEST_F(SimulatedBridgeTest, TakesPlainFramesOnlyWhileAGroupStreams) {
  simbridge::Bridge bridge = MakeBridge();
  // Sequence and light differ from the later datagram, so the checks at the end can tell which of
  // the two was kept.
  simbridge::testing::SendDatagram(bridge.address(), bridge.streamPort(), MakeFrame(0, {{7, 1, 2, 3}}));
  EXPECT_FALSE(bridge.WaitForFrames(1, 300ms));
  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  simbridge::testing::SendDatagram(bridge.address(), bridge.streamPort(), MakeFrame(5, {{12, 4, 5, 6}}));
  ASSERT_TRUE(bridge.WaitForFrames(1, 10s));
  const auto frames = bridge.Frames();
  // Exactly one: the early datagram was dropped, not held back until the group became active.
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].transport, "udp");
  EXPECT_EQ(frames[0].sequence, 5);
  EXPECT_EQ(frames[0].lights[0].blue, 6);
}

// The faults are set and cleared one after another on one bridge, and the order of requests
// matters because the log is checked by index at the end.
TEST_F(SimulatedBridgeTest, HttpFaultsShapeTheAnswersUntilCleared) {
  simbridge::Bridge bridge = MakeBridge();
  bridge.SetFault("silent");
  auto result = Rest(bridge, "GET", "/api/nouser/config", {}, false, 500ms);
  EXPECT_FALSE(result.answered);
  // The text separates the cases: a refused connection would give an error starting with
  // "connect:", while "time-out" means that it was accepted and no complete reply followed.
  EXPECT_EQ(result.error, "time-out") << "a silent bridge accepts the connection";
  result = Rest(bridge, "GET", "/api/nouser/config", {}, true, 500ms);
  EXPECT_FALSE(result.answered);
  EXPECT_EQ(result.error, "handshake time-out") << "nor does it finish a TLS handshake";
  bridge.ClearFault("silent");
  EXPECT_TRUE(Rest(bridge, "GET", "/api/nouser/config").answered);

  bridge.SetFault("slow", {{"delay_ms", 400}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Rest(bridge, "GET", "/api/nouser/config").answered);
  // Ten milliseconds below the set delay, to allow for timer rounding between the two programs.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 390ms);
  bridge.ClearFault("slow");

  bridge.SetFault("garbage");
  result = Rest(bridge, "GET", "/api/" + user_.userName, {}, true);
  EXPECT_TRUE(result.answered);
  // Garbage here is a proper HTTP answer whose body is not JSON, so the request counts as answered
  // and only parsing fails.
  EXPECT_TRUE(Json::parse(result.body, nullptr, false).is_discarded());
  // Setting a fault that is already set changes its options. With "raw" the bytes no longer start
  // with an HTTP status line, so the reply is not recognised as an answer.
  bridge.SetFault("garbage", {{"raw", true}});
  EXPECT_FALSE(Rest(bridge, "GET", "/api/nouser/config").answered) << "not even HTTP";
  bridge.ClearFault("garbage");
  EXPECT_TRUE(Parse(Rest(bridge, "GET", "/api/nouser/config")).is_object());

  const auto log = bridge.Requests();
  // Six requests: silent, answered, slow, garbage, raw garbage and the last good one. The silent
  // TLS attempt never got past its handshake, so it left no entry and "slow" stands at index 2.
  ASSERT_GE(log.size(), 6U);
  EXPECT_EQ(log[0].fault, "silent");
  EXPECT_EQ(log[2].fault, "slow");
  EXPECT_EQ(log[3].fault, "garbage");
  EXPECT_EQ(log[3].scheme, "https");
  EXPECT_EQ(log[3].user, user_.userName);
}

TEST_F(SimulatedBridgeTest, GarbageForACountOfAnswersAndARefusedSwitchOff) {
  simbridge::Bridge bridge = MakeBridge();
  bridge.SetFault("garbage", {{"count", 1}});
  EXPECT_TRUE(Json::parse(Rest(bridge, "GET", "/api/" + user_.userName).body, nullptr, false).is_discarded());
  // The fault wore off by itself after one answer; nothing cleared it.
  EXPECT_TRUE(Parse(Rest(bridge, "GET", "/api/" + user_.userName)).contains("config")) << "one answer only";

  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  bridge.SetFault("stream_off_refused");
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate))), 901);
  bridge.SetFault("stream_off_refused", {{"garbage", true}});
  EXPECT_TRUE(Json::parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate).body, nullptr, false).is_discarded());
  const Json full = Parse(Rest(bridge, "GET", "/api/" + user_.userName));
  // The group is still streaming after both refused attempts, one with an error and one with
  // garbage, and it still belongs to the same user. The default of false makes a missing member
  // fail.
  EXPECT_TRUE(full["groups"]["1"]["stream"].value("active", false)) << "the switch-off was carried out";
  EXPECT_EQ(full["groups"]["1"]["stream"].value("owner", ""), user_.userName);
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success")) << "only off is refused";
  bridge.ClearFault("stream_off_refused");
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate))[0].contains("success"));
  // A request that no fault touched is logged with an empty fault name.
  EXPECT_EQ(bridge.Requests().back().fault, "");
}

TEST_F(SimulatedBridgeTest, ABusyGroupRefusesActivationUntilReleased) {
  simbridge::Bridge bridge = MakeBridge();
  bridge.SetFault("busy");
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))), 307);
  // Without "releasable", switching off is refused as well, so a client cannot free the group by
  // itself.
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate))), 307) << "held firmly";
  const Json full = Parse(Rest(bridge, "GET", "/api/" + user_.userName));
  EXPECT_TRUE(full["groups"]["1"]["stream"].value("active", false));
  EXPECT_NE(full["groups"]["1"]["stream"].value("owner", ""), user_.userName);
  // The one stream that a fresh bridge offers is taken by the other owner.
  EXPECT_EQ(full["capabilities"]["streaming"].value("available", -1), 0);
  bridge.ClearFault("busy");
  // Clearing the fault frees the group, and this activation is also what lets the DTLS handshake
  // below succeed.
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));

  // Another application takes the stream over; switching off and on takes it back.
  std::string error;
  DtlsPeer peer(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  ASSERT_TRUE(peer.Handshake(10s, error)) << error;
  bridge.SetFault("busy", {{"releasable", true}});
  EXPECT_TRUE(bridge.StreamStatus()["session"].is_null()) << "the taken stream drops its session";
  // Taking the stream back needs both steps in this order: on is refused with 307, off is
  // accepted, and only then is on accepted.
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))), 307);
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kDeactivate))[0].contains("success"));
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
}

TEST_F(SimulatedBridgeTest, AForgottenUserIsUnauthorizedUntilCleared) {
  simbridge::Bridge bridge = MakeBridge();
  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  std::string error;
  DtlsPeer peer(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  // The session has to exist before the user is forgotten; otherwise the null check below would
  // prove nothing.
  ASSERT_TRUE(peer.Handshake(10s, error)) << error;
  bridge.SetFault("user_forgotten");
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "GET", "/api/" + user_.userName))), 1);
  EXPECT_TRUE(bridge.StreamStatus()["session"].is_null());
  bridge.ClearFault("user_forgotten");
  // The old user name works again without a new pairing.
  EXPECT_TRUE(Parse(Rest(bridge, "GET", "/api/" + user_.userName)).contains("config"));
}

TEST_F(SimulatedBridgeTest, AChangedCertificateKeepsTheNameButNotTheKey) {
  simbridge::Bridge bridge = MakeBridge({{"certificate", "chain"}});
  const auto before = Rest(bridge, "GET", "/api/nouser/config", {}, true);
  // Set between two requests to the same bridge, so only the fault can explain a difference
  // between the chains.
  bridge.SetFault("certificate_changed");
  const auto after = Rest(bridge, "GET", "/api/nouser/config", {}, true);
  ASSERT_EQ(before.chain.size(), 2U);
  ASSERT_EQ(after.chain.size(), 2U);
  EXPECT_NE(before.chain.back(), after.chain.back()) << "a pinned root no longer matches";
  EXPECT_NE(before.chain.front(), after.chain.front());
  EXPECT_EQ(simbridge::testing::CommonName(after.chain.front()), Lower(bridge.id()));
  bridge.ClearFault("certificate_changed");
  // The earlier root comes back and not a third one, so a pin made before the fault matches again.
  EXPECT_EQ(Rest(bridge, "GET", "/api/nouser/config", {}, true).chain.back(), before.chain.back());
}

TEST_F(SimulatedBridgeTest, AClosedHttpsPortRefusesWhileHttpAnswersUntilCleared) {
  simbridge::Bridge bridge = MakeBridge();
  bridge.SetFault("https_closed");
  auto refused = Rest(bridge, "GET", "/api/nouser/config", {}, true);
  EXPECT_FALSE(refused.answered);
  // rfind with position 0 tests for a prefix. HttpRequest puts "connect:" before the system's
  // message, whose wording differs between platforms.
  EXPECT_EQ(refused.error.rfind("connect:", 0), 0U) << refused.error;
  EXPECT_EQ(Parse(Rest(bridge, "GET", "/api/nouser/config")).value("bridgeid", ""), bridge.id());
  // It stays closed when the bridge comes back, and opens once cleared, on the same port.
  bridge.PowerOff();
  bridge.PowerOn();
  EXPECT_FALSE(Rest(bridge, "GET", "/api/nouser/config", {}, true).answered);
  bridge.ClearFault("https_closed");
  EXPECT_EQ(Parse(Rest(bridge, "GET", "/api/nouser/config", {}, true)).value("bridgeid", ""), bridge.id());
  // Cleared while powered off, it opens with the bridge.
  bridge.SetFault("https_closed");
  bridge.PowerOff();
  bridge.ClearFault("https_closed");
  // Clearing the fault must not open the port of a bridge that is switched off.
  EXPECT_FALSE(Rest(bridge, "GET", "/api/nouser/config", {}, true).answered);
  bridge.PowerOn();
  EXPECT_TRUE(Rest(bridge, "GET", "/api/nouser/config", {}, true).answered);
}

TEST_F(SimulatedBridgeTest, ADeadPortOrLostHandshakeDatagramsAreSurvivable) {
  simbridge::Bridge bridge = MakeBridge();
  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  std::string error;
  bridge.SetFault("stream_port_dead");
  {
    DtlsPeer peer(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
    EXPECT_FALSE(peer.Handshake(1s, error));
  }
  // The handshake failed because its datagrams were dropped on arrival, not because they were
  // never sent.
  EXPECT_GT(bridge.StreamStatus().value("datagrams_dropped", 0), 0);
  bridge.ClearFault("stream_port_dead");

  bridge.SetFault("handshake_loss", {{"fraction", 0.3}, {"seed", 7}});
  DtlsPeer peer(bridge.address(), bridge.streamPort(), user_.userName, user_.clientKey);
  // A lost datagram is repeated only when the DTLS timer runs out, which starts at one second and
  // doubles, so a few losses add up and the limit is generous.
  ASSERT_TRUE(peer.Handshake(20s, error)) << "retransmission gets through: " << error;
  ASSERT_TRUE(peer.Send(MakeFrame(0, {{7, 1, 2, 3}})));
  // The loss is still switched on here. DTLS does not repeat application data, so a single frame
  // arriving shows that only the handshake is affected.
  EXPECT_TRUE(bridge.WaitForFrames(1, 10s)) << "frames are not lost";
}

TEST_F(SimulatedBridgeTest, ADeletedGroupIsGoneUntilCleared) {
  simbridge::Bridge bridge = MakeBridge();
  bridge.SetFault("group_deleted", {{"group", "1"}});
  EXPECT_EQ(ErrorType(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))), 3);
  // The group is missing from the full answer too, not just refused when it is switched on.
  EXPECT_FALSE(Parse(Rest(bridge, "GET", "/api/" + user_.userName))["groups"].contains("1"));
  bridge.ClearFault("group_deleted");
  EXPECT_TRUE(Parse(Rest(bridge, "GET", "/api/" + user_.userName))["groups"].contains("1"));
  EXPECT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
}

TEST_F(SimulatedBridgeTest, AMovedBridgeAnswersOnlyAtItsNewAddress) {
  simbridge::Bridge bridge = MakeBridge();
  // Kept in a copy because address() gives the new address once the bridge has moved.
  const std::string old = bridge.address();
  bridge.MoveTo("127.78.0.9");
  EXPECT_EQ(bridge.address(), "127.78.0.9");
  EXPECT_FALSE(HttpRequest(old, 80, false, "GET", "/api/nouser/config").answered);
  EXPECT_EQ(Parse(Rest(bridge, "GET", "/api/nouser/config")).value("bridgeid", ""), bridge.id());
}

TEST_F(SimulatedBridgeTest, APoweredOffBridgeComesBackWithItsUsersButNoStream) {
  simbridge::Bridge bridge = MakeBridge();
  ASSERT_TRUE(Parse(Rest(bridge, "PUT", GroupUrl(), kActivate))[0].contains("success"));
  bridge.PowerOff();
  EXPECT_FALSE(Rest(bridge, "GET", "/api/nouser/config").answered);
  bridge.PowerOn();
  // The answer has groups only if the bridge still knows the user, so this read also shows that
  // the users survived.
  const Json full = Parse(Rest(bridge, "GET", "/api/" + user_.userName));
  ASSERT_TRUE(full.contains("groups"));
  // The default is true, so a missing "stream" state fails instead of passing for inactive.
  EXPECT_FALSE(full["groups"]["1"]["stream"].value("active", true));
}

TEST_F(SimulatedBridgeTest, BridgesGoAwayWithTheConnectionThatMadeThem) {
  std::string address;
  {
    // A second connection of its own, closed at the end of the block while the fixture's farm_
    // stays open.
    auto other = simbridge::Farm::FromEnvironment();
    simbridge::Bridge bridge = other->CreateBridge();
    address = bridge.address();
    EXPECT_TRUE(HttpRequest(address, 80, false, "GET", "/api/config").answered);
  }
  bool gone = false;
  // The farm notices the closed connection in its own time, so this polls instead of checking
  // once. With 200 ms for a request and 20 ms of sleep, 50 rounds take about 11 seconds at most.
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = !HttpRequest(address, 80, false, "GET", "/api/config", {}, 200ms).answered;
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
  const Json list = farm_->Expect({{"cmd", "list"}});
  for (const Json& b : list["bridges"]) EXPECT_NE(b.value("address", ""), address);
}

}  // namespace

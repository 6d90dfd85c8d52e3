// What one reply of the largest size that a bridge may send costs the host: a peer at the bridge's address
// answers the whole configuration with a state of just under 16 MiB, made of what costs the most once read:
// millions of empty texts of three bytes that each cost tens in a parsed tree, millions of distinct short
// keys, or a bridge name of 16 MiB (of bytes that are not UTF-8, whose repair triples them, or of plain
// letters). The host's peak memory while the library connects, what stays resident once the connection has
// ended, and the bridge file that the connection leaves are the figures; the library reads such a state as
// no document or cuts what it keeps of it, so none grows by much. The peer runs in the host's own process,
// so its copy of the reply counts against the host too. A process's peak cannot be set back, so each state
// is measured in a process of its own: a child of this program.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/http/IHttpResponse.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/ProcessMemory.h"
#include "tests/common/TestEnvironment.h"
#include "tests/faults/FaultHost.h"
#include "tests/hosting/LibraryHost.h"
#include "tests/http/TestHttpServer.h"

namespace {

constexpr const char* kBridgeId = "001788FFFE1EAF00";
constexpr const char* kUser = "padded-state-user-0123456789abcdef";
constexpr const char* kClientKey = "00112233445566778899AABBCCDDEEFF";
// The child's variable: the name of the state that it measures.
constexpr const char* kStateVariable = "KV_REPLY_MEMORY_STATE";

// The bounds hold the 32-bit library, the product (KV_MEMORY_BOUNDS). Elsewhere the figures are printed
// only: a 64-bit tree costs twice as much, the C library keeps what a thread freed for its next use instead
// of giving it back, and the sanitizers' own bookkeeping outweighs what is measured.
#ifdef KV_MEMORY_BOUNDS
constexpr bool kBounded = true;
#else
constexpr bool kBounded = false;
#endif

constexpr long kMaxPeakGrowthKib = 256 * 1024;
constexpr long kMaxResidentGrowthKib = 64 * 1024;
// What the library writes of the bridge, whatever the bridge said; the file is the same on every build.
constexpr std::uintmax_t kMaxBridgeFileBytes = 1024 * 1024;

// Below the version from which a bridge is reached over HTTPS, so that the peer can stay plain.
std::string SmallConfiguration() {
  return std::string(
             R"({"name":"Padded","modelid":"BSB002","apiversion":"1.23.0","swversion":"1953188020","bridgeid":")") +
         kBridgeId + "\"}";
}

// A whole state as a bridge gives it, with one entertainment group, the bridge's name, and a last member
// `padding` when it is not empty.
std::string State(std::string_view name, std::string_view padding = {}) {
  std::string text =
      std::string(R"({"config":{"name":")") + std::string(name) +
      R"(","modelid":"BSB002","apiversion":"1.23.0","bridgeid":")" + kBridgeId + R"(","whitelist":{}},)" +
      R"("lights":{"1":{"name":"Lamp","modelid":"LCT015","state":{"on":true,"bri":254,"reachable":true}}},)"
      R"("groups":{"1":{"name":"Area","type":"Entertainment","class":"TV","lights":["1"],)"
      R"("locations":{"1":[0,0,0]},"stream":{"active":false,"proxymode":"auto","proxynode":"/lights/1"},)"
      R"("state":{"any_on":true}}},"scenes":{},"capabilities":{"streaming":{"available":1,"total":1}})";
  if (!padding.empty()) text += std::string(R"(,"padding":)") + std::string(padding);
  return text + "}";
}

// The room that a state of `size` bytes leaves for its padding or its name.
size_t Room(size_t size) { return size - State("", "[]").size() + 2; }

// An array of empty texts of `size` bytes.
std::string EmptyTexts(size_t size) {
  std::string text = "[";
  text.reserve(size);
  while (text.size() + 3 + 2 <= size) text += "\"\",";
  text.back() = ']';
  return text;
}

// An object of `size` bytes at most whose members are distinct keys of four letters with empty texts.
std::string DistinctKeys(size_t size) {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text = "{";
  text.reserve(size);
  for (size_t n = 0; text.size() + 10 + 1 <= size; ++n) {
    text += '"';
    for (size_t digit = 0, rest = n; digit < 4; ++digit, rest /= kLetters.size()) {
      text += kLetters[rest % kLetters.size()];
    }
    text += "\":\"\",";
  }
  text.back() = '}';
  return text;
}

struct PaddedState {
  const char* name;
  std::string (*make)(size_t size);
};

constexpr size_t kStateSize = support::kMaxHttpReplyBytes - 64;

const std::array<PaddedState, 4> kStates = {{
    {"millions of empty texts", [](size_t size) { return State("Padded", EmptyTexts(Room(size) - 12)); }},
    {"millions of distinct keys", [](size_t size) { return State("Padded", DistinctKeys(Room(size) - 12)); }},
    {"a name of bytes FF", [](size_t size) { return State(std::string(Room(size), '\xFF')); }},
    {"a name of letters", [](size_t size) { return State(std::string(Room(size), 'x')); }},
}};

void WriteBridgeFile(uint16_t port) {
  const std::filesystem::path path = hosting::BridgeFilePath();
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" << kBridgeId
      << R"(","IpAddress":"127.0.0.1","TcpPort":")" << port
      << R"(","ModelId":"BSB002","Apiversion":"1.23.0","IsValidIp":true,"IsAuthorized":true,"User":")" << kUser
      << R"(","ClientKey":")" << kClientKey << R"("}]})";
}

std::filesystem::path ThisProgram() {
  const std::filesystem::path bin = kvtest::BinDir();
  return std::filesystem::exists(bin / "faults_reply_memory_tests.exe") ? bin / "faults_reply_memory_tests.exe"
                                                                        : bin / "faults_reply_memory_tests";
}

TEST(LargeReplyMemoryTest, EveryCostlyStateOfSixteenMiBCostsTheHostLittleAndNothingOnceConnected) {
  for (const PaddedState& state : kStates) {
    SCOPED_TRACE(state.name);
    kvtest::SetEnvironment(kStateVariable, state.name);
    kvtest::ChildProcess child = kvtest::ChildProcess::Start(
        ThisProgram(), {"--gtest_also_run_disabled_tests", "--gtest_filter=LargeReplyMemoryTest.DISABLED_OneState"});
    ASSERT_TRUE(child.Started());
    const std::optional<int> code = child.Wait(std::chrono::seconds(150));
    ASSERT_TRUE(code.has_value()) << "the child did not end";
    EXPECT_EQ(*code, 0);
  }
}

// Run by the test above, in a process of its own for each state.
TEST(LargeReplyMemoryTest, DISABLED_OneState) {
  const char* wanted = std::getenv(kStateVariable);
  ASSERT_NE(wanted, nullptr);
  const PaddedState* state = nullptr;
  for (const PaddedState& candidate : kStates) {
    if (std::string_view(candidate.name) == wanted) state = &candidate;
  }
  ASSERT_NE(state, nullptr) << wanted;
  const std::string padded = state->make(kStateSize);
  ASSERT_LE(padded.size(), kStateSize);
  ASSERT_GT(padded.size(), kStateSize - 16);
  const std::string plain = State("Padded");
  const std::string wholePath = std::string("/api/") + kUser;
  std::mutex mutex;
  bool pad = false;
  int paddedStatesSent = 0;
  kvtest::TestHttpServer peer([&](const kvtest::RecordedRequest& request) {
    kvtest::Reply reply;
    if (request.target.rfind("/api/config", 0) == 0 || request.target.rfind("/api/nouser/config", 0) == 0) {
      reply.body = SmallConfiguration();
    } else if (request.method == "GET" && (request.target == wholePath || request.target == wholePath + "/")) {
      std::lock_guard lock(mutex);
      paddedStatesSent += pad ? 1 : 0;
      reply.body = pad ? padded : plain;
    } else if (request.method == "PUT") {
      // Another application streams: the connection ends without a stream, and without waiting for one.
      reply.body = R"([{"error":{"type":307,"address":"/groups/1/stream/active","description":"busy"}}])";
    } else {
      reply.body = "[]";
    }
    return reply;
  });
  WriteBridgeFile(peer.port());
  std::string error;
  ASSERT_NE(faults::TheExport(error), nullptr) << error;  // loaded for the whole program, as a host keeps it

  // What the library costs once loaded and connected to a bridge of an ordinary state (under Wine most of
  // it is the system's libraries and the threads' stacks) is not the reply's doing: a first host connects
  // so, and stays; then a second one connects while the peer pads the state.
  hosting::LibraryHost first;
  (void)first.Start(error);  // the device is not reported: the peer's group is busy
  const long connected = kvtest::ResidentKib();
  ASSERT_GT(connected, 0);
  {
    std::lock_guard lock(mutex);
    pad = true;
  }
  {
    hosting::LibraryHost second;
    (void)second.Start(error);
    const long peakGrowth = kvtest::PeakResidentKib() - connected;
    const long residentGrowth = kvtest::ResidentKib() - connected;
    std::error_code sizeError;
    const std::uintmax_t fileBytes = std::filesystem::file_size(hosting::BridgeFilePath(), sizeError);
    std::printf(
        "[ figures  ] state of %zu bytes, %s: peak +%ld KiB, resident after the connection +%ld KiB, bridge file "
        "%ju bytes\n",
        padded.size(), state->name, peakGrowth, residentGrowth, fileBytes);
    std::fflush(stdout);
    {
      std::lock_guard lock(mutex);
      ASSERT_GE(paddedStatesSent, 1) << "the library never asked for the whole state";
    }
    ASSERT_FALSE(sizeError) << sizeError.message();
    EXPECT_LT(fileBytes, kMaxBridgeFileBytes);
    if (kBounded) {
      EXPECT_LT(peakGrowth, kMaxPeakGrowthKib);
      EXPECT_LT(residentGrowth, kMaxResidentGrowthKib);
    }
  }
  // The pairing stays whatever the bridge said.
  const std::optional<faults::StoredBridge> stored = faults::ReadStoredBridge();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->user, kUser);
  EXPECT_EQ(stored->clientKey, kClientKey);
}

}  // namespace

// What one reply of the largest size that a bridge may send costs the host: a peer at the bridge's address
// answers the whole configuration with a state padded to just under 16 MiB with empty texts, millions of
// values of three bytes that each cost tens in a parsed tree. The host's peak memory while the library
// connects, and what stays resident once the connection has ended, are the figures; the library reads
// such a state as no document and lets go of it, so neither grows by much. The peer runs in the host's own
// process, so its copy of the reply counts against the host too.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/http/IHttpResponse.h"
#include "tests/common/ProcessMemory.h"
#include "tests/faults/FaultHost.h"
#include "tests/hosting/LibraryHost.h"
#include "tests/http/TestHttpServer.h"

namespace {

constexpr const char* kBridgeId = "001788FFFE1EAF00";
constexpr const char* kUser = "padded-state-user-0123456789abcdef";
constexpr const char* kClientKey = "00112233445566778899AABBCCDDEEFF";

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

// Below the version from which a bridge is reached over HTTPS, so that the peer can stay plain.
std::string SmallConfiguration() {
  return std::string(
             R"({"name":"Padded","modelid":"BSB002","apiversion":"1.23.0","swversion":"1953188020","bridgeid":")") +
         kBridgeId + "\"}";
}

// A whole state as a bridge gives it, with one entertainment group, and a last member of empty texts that
// makes it `size` bytes long, or none when it is 0.
std::string PaddedState(size_t size) {
  std::string text =
      std::string(R"({"config":{"name":"Padded","modelid":"BSB002","apiversion":"1.23.0","bridgeid":")") + kBridgeId +
      R"(","whitelist":{}},)" +
      R"("lights":{"1":{"name":"Lamp","modelid":"LCT015","state":{"on":true,"bri":254,"reachable":true}}},)"
      R"("groups":{"1":{"name":"Area","type":"Entertainment","class":"TV","lights":["1"],)"
      R"("locations":{"1":[0,0,0]},"stream":{"active":false,"proxymode":"auto","proxynode":"/lights/1"},)"
      R"("state":{"any_on":true}}},"scenes":{},"capabilities":{"streaming":{"available":1,"total":1}})";
  if (size == 0) return text + "}";
  text += R"(,"padding":[)";
  text.reserve(size);
  while (text.size() + 3 + 3 <= size) text += "\"\",";
  return text + "\"\"]}";
}

void WriteBridgeFile(uint16_t port) {
  const std::filesystem::path path = hosting::BridgeFilePath();
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << R"({"type":"huestream.HueStreamData","Version":0,"Bridges":[{"type":"huestream.Bridge","Id":")" << kBridgeId
      << R"(","IpAddress":"127.0.0.1","TcpPort":")" << port
      << R"(","ModelId":"BSB002","Apiversion":"1.23.0","IsValidIp":true,"IsAuthorized":true,"User":")" << kUser
      << R"(","ClientKey":")" << kClientKey << R"("}]})";
}

TEST(LargeReplyMemoryTest, AWholeStateOfMillionsOfEmptyTextsCostsTheHostLittleAndNothingOnceConnected) {
  const std::string padded = PaddedState(support::kMaxHttpReplyBytes - 64);
  const std::string plain = PaddedState(0);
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
    std::printf("[ figures  ] state of %zu bytes: peak +%ld KiB, resident after the connection +%ld KiB\n",
                padded.size(), peakGrowth, residentGrowth);
    {
      std::lock_guard lock(mutex);
      ASSERT_GE(paddedStatesSent, 1) << "the library never asked for the whole state";
    }
    if (kBounded) {
      EXPECT_LT(peakGrowth, kMaxPeakGrowthKib);
      EXPECT_LT(residentGrowth, kMaxResidentGrowthKib);
    }
  }
}

}  // namespace

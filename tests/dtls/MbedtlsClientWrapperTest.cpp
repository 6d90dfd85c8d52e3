// The mbedTLS engine under the DTLS client, over a transport and a clock that the test drives, so that a peer
// that never answers costs no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/stream/dtls/DTLSClient.h"
#include "client/stream/dtls/DtlsEntropyProvider.h"
#include "client/stream/dtls/DtlsTimerProvider.h"
#include "client/stream/dtls/MbedtlsClientPlatform.h"
#include "client/stream/dtls/MbedtlsClientWrapper.h"
#include "tests/dtls/HelloVerifyRequest.h"

namespace huestream {
namespace {

std::vector<std::string> engineLines;
void RecordEngineLine(const char* text) { engineLines.emplace_back(text); }

std::chrono::steady_clock::time_point simulatedNow;

// A peer that never answers (every wait for a datagram lasts its whole time-out), or one that answers only with
// HelloVerifyRequests.
class SilentPeer : public UDPBlocking<UDPClientBase> {
 public:
  int32_t Send(const unsigned char* buffer, size_t length) override {
    sent.emplace_back(buffer, buffer + length);
    return static_cast<int32_t>(length);
  }
  void Open() override {
    ++opened;
    open = true;
  }
  void Close() override { open = false; }
  int32_t Connect(const std::string&, int32_t) override { return connectResult; }
  int32_t ReceiveTimeout(unsigned char* buffer, size_t length, uint32_t timeoutMs) override {
    // With an interval set, a HelloVerifyRequest comes every intervalMs from the first hello on, for as long
    // as the peer keeps it up.
    if (helloVerifyIntervalMs != 0 && nextHelloVerifyMs <= waitedMs + timeoutMs &&
        nextHelloVerifyMs < kHelloVerifiesForMs) {
      const uint64_t waited = nextHelloVerifyMs > waitedMs ? nextHelloVerifyMs - waitedMs : 0;
      simulatedNow += std::chrono::milliseconds(waited);
      waitedMs += waited;
      nextHelloVerifyMs += helloVerifyIntervalMs;
      const std::vector<unsigned char> request = kvtest::HelloVerifyRequest(helloVerifiesSent++);
      const size_t copied = std::min(length, request.size());
      std::copy(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(copied), buffer);
      return static_cast<int32_t>(copied);
    }
    simulatedNow += std::chrono::milliseconds(timeoutMs);
    waitedMs += timeoutMs;
    return -0x6800;
  }

  // A peer that would keep the handshake going forever still stops after this long, so that a client without
  // a deadline fails the test instead of hanging it.
  static constexpr uint64_t kHelloVerifiesForMs = 10 * 60 * 1000;

  std::vector<std::vector<unsigned char>> sent;
  int opened = 0;
  bool open = false;
  int32_t connectResult = 0;
  uint64_t waitedMs = 0;
  uint32_t helloVerifyIntervalMs = 0;
  uint64_t nextHelloVerifyMs = 0;
  uint16_t helloVerifiesSent = 0;
};

class FailingEntropy : public EntropyProviderBase {
 public:
  bool GetEntropy(unsigned char*, size_t, size_t* produced) override {
    *produced = 0;
    return false;
  }
};

struct MbedtlsClientWrapperTest : ::testing::Test {
  void Build(std::shared_ptr<EntropyProviderBase> entropy) {
    engineLines.clear();
    auto platform = std::make_shared<MbedtlsClientPlatform>(
        &RecordEngineLine, std::move(entropy), std::make_shared<DtlsTimerProvider>([] { return simulatedNow; }), peer);
    client = std::make_unique<DTLSClient>(std::make_shared<MbedtlsClientWrapper>(platform), nullptr);
  }
  bool Logged(const std::string& line) const {
    return std::find(engineLines.begin(), engineLines.end(), line) != engineLines.end();
  }

  std::shared_ptr<SilentPeer> peer = std::make_shared<SilentPeer>();
  std::unique_ptr<DTLSClient> client;
  PskInfo psk{{0x01, 0x02}, "identity"};
};

// The retransmission waits from 100 ms doubling up to 6000 ms, and one of 6000 ms: 100 + 200 + 400 + 800 + 1600
// + 3200 + 6000 ms. A silent peer takes that long; no other peer may keep a handshake longer.
constexpr uint64_t kSilentPeerHandshakeMs = 12300;

TEST_F(MbedtlsClientWrapperTest, AHandshakeThatGetsNowhereFailsWithinTheTimeOutsAndFreesTheSocket) {
  struct Case {
    const char* name;
    uint32_t helloVerifyIntervalMs;  // 0: the peer is silent
  };
  constexpr Case cases[] = {{"silent", 0}, {"a HelloVerifyRequest every 5 s", 5000}, {"every 1 s", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer = std::make_shared<SilentPeer>();
    peer->helloVerifyIntervalMs = c.helloVerifyIntervalMs;
    Build(std::make_shared<DtlsEntropyProvider>());
    ASSERT_FALSE(client->Connect("192.0.2.1", "2100", psk));

    EXPECT_TRUE(Logged("[MBEDTLS_CLNT_W] Connecting to udp 192.0.2.1/2100...\n"));
    EXPECT_TRUE(Logged("[MBEDTLS_CLNT_W] Handshake failed! mbedtls_ssl_handshake returned -0x6800\n"));
    EXPECT_TRUE(Logged("[MBEDTLS_CLNT_W] Handshake failed! Last error was: -26624 - SSL - The operation timed out\n"));
    // The hello was sent again as the retransmission timer doubled up to its 6000 ms maximum.
    EXPECT_GT(peer->sent.size(), 5u);
    EXPECT_GE(peer->waitedMs, 6000u);
    EXPECT_LE(peer->waitedMs, kSilentPeerHandshakeMs);
    if (c.helloVerifyIntervalMs != 0) {
      // The client did take each request and start over.
      EXPECT_GE(peer->helloVerifiesSent, 2u);
      EXPECT_GE(peer->sent.size(), 1u + peer->helloVerifiesSent);
    }
    EXPECT_FALSE(peer->open);
  }
}

TEST_F(MbedtlsClientWrapperTest, OffersOnlyThePskAesGcmSuite) {
  Build(std::make_shared<DtlsEntropyProvider>());
  ASSERT_FALSE(client->Connect("192.0.2.1", "2100", psk));
  ASSERT_FALSE(peer->sent.empty());
  const std::vector<unsigned char>& hello = peer->sent.front();
  // record header (13) + handshake header (12) + version (2) + random (32), then session id and cookie
  size_t at = 13 + 12 + 2 + 32;
  ASSERT_GT(hello.size(), at + 2);
  ASSERT_EQ(hello[13], 1) << "not a ClientHello";
  at += 1 + hello[at];
  at += 1 + hello[at];
  const size_t suitesLength = (hello[at] << 8) | hello[at + 1];
  std::vector<int> suites;
  for (size_t i = at + 2; i + 1 < at + 2 + suitesLength; i += 2) {
    const int suite = (hello[i] << 8) | hello[i + 1];
    if (suite != 0x00FF) {  // the renegotiation signal is no cipher suite
      suites.push_back(suite);
    }
  }
  EXPECT_EQ(suites, std::vector<int>{0x00A8});
}

// Each failure fails the connection at once and leaves neither a socket nor engine state behind: run under the
// leak checker, a repeated failure that kept either would show.
TEST_F(MbedtlsClientWrapperTest, AFailedSetupPskOrConnectFailsTheConnectionAndReleasesEverything) {
  struct Case {
    const char* name;
    bool failingEntropy;
    const char* identity;
    int32_t connectResult;
    const char* expectedLine;
  };
  const Case cases[] = {
      {"seeding", true, "identity", 0, "[MBEDTLS_CLNT_W] Seeding failed! mbedtls_ctr_drbg_seed returned -52\n"},
      {"key", false, "", 0,
       "[MBEDTLS_CLNT_W] Setting the pre-shared key failed! mbedtls_ssl_conf_psk returned -28928\n"},
      {"connect", false, "identity", -68, "[MBEDTLS_CLNT_W] Connecting failed! mbedtls_net_connect returned -68\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer = std::make_shared<SilentPeer>();
    peer->connectResult = c.connectResult;
    if (c.failingEntropy) {
      Build(std::make_shared<FailingEntropy>());
    } else {
      Build(std::make_shared<DtlsEntropyProvider>());
    }
    psk.identity = c.identity;
    for (int attempt = 0; attempt < 5; ++attempt) {
      EXPECT_FALSE(client->Connect("192.0.2.1", "2100", psk));
      EXPECT_FALSE(peer->open);
    }
    EXPECT_TRUE(Logged(c.expectedLine));
    EXPECT_TRUE(Logged("[MBEDTLS_CLNT_W] Deinit ok\n"));
    EXPECT_TRUE(peer->sent.empty());
    EXPECT_EQ(peer->waitedMs, 0u);
  }
}

}  // namespace
}  // namespace huestream

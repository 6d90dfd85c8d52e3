// The DTLS connector against servers of another TLS stack on loopback (started by with-dtls-servers.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/model/Bridge.h"
#include "client/stream/DtlsConnector.h"
#include "client/stream/dtls/DtlsEntropyProvider.h"
#include "support/ProcessServices.h"
#include "support/SocketUdp.h"
#include "tests/common/AllocationCounter.h"
#include "tests/dtls/HelloVerifyRequest.h"
#include "tests/dtls/LoggedLines.h"

namespace huestream {
namespace {

using std::chrono::steady_clock;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

uint16_t PortSetting(const char* name) { return static_cast<uint16_t>(std::atoi(Setting(name).c_str())); }

std::string FileContent(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct DtlsLoopbackTest : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(PortSetting("KV_DTLS_SERVER_PORT"), 0) << "run through tests/dtls/with-dtls-servers.sh";
  }

  std::shared_ptr<Bridge> MakeBridge(const std::string& address, const std::string& clientKey,
                                     const std::string& user) {
    auto bridge = std::make_shared<Bridge>(nullptr);
    bridge->SetIpAddress(address);
    bridge->SetClientKey(clientKey);
    bridge->SetUser(user);
    return bridge;
  }
  std::shared_ptr<Bridge> ServerBridge() {
    return MakeBridge("127.0.0.1", Setting("KV_DTLS_PSK"), Setting("KV_DTLS_IDENTITY"));
  }

  // Sends the records over a fresh connection and expects the server to have received exactly them.
  void ExpectDelivered(DtlsConnector& connector, const std::vector<std::string>& records) {
    const std::string output = Setting("KV_DTLS_SERVER_OUTPUT");
    const size_t before = FileContent(output).size();
    ASSERT_TRUE(connector.Connect(ServerBridge(), PortSetting("KV_DTLS_SERVER_PORT")));

    // A record too large for one datagram is refused, and the connection goes on.
    constexpr size_t kLargestRecord = 16384;
    std::string expected;
    allocation_counter::allocations = 0;
    for (const std::string& record : records) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
      const auto length = static_cast<uint32_t>(record.size());
      if (record.size() > kLargestRecord) {
        EXPECT_FALSE(connector.Send(bytes, length));
        continue;
      }
      allocation_counter::counting = true;
      const bool sent = connector.Send(bytes, length);
      allocation_counter::counting = false;
      EXPECT_TRUE(sent);
      expected += record;
    }
    EXPECT_EQ(allocation_counter::allocations, 0u) << "sending allocated";

    std::string received;
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      received = FileContent(output).substr(before);
    } while (received.size() < expected.size() && steady_clock::now() < deadline);
    EXPECT_EQ(received, expected);

    connector.Disconnect();
    EXPECT_FALSE(connector.Send(reinterpret_cast<const uint8_t*>("x"), 1));
  }

  support::ServiceHandle services = support::acquire_process_services();
};

std::vector<std::string> SampleRecords() {
  std::string everyByte;
  for (int value = 0; value < 256; ++value) {
    everyByte.push_back(static_cast<char>(value));
  }
  std::string frame = "HueStream";
  frame.resize(16 + 9 * 64, '\x7f');
  return {everyByte, frame, std::string(20000, 'x'), std::string(1, '\0')};
}

TEST_F(DtlsLoopbackTest, ShakesHandsWithAnotherStackAndDeliversRecordsByteForByte) {
  DtlsConnector connector(std::make_shared<DtlsEntropyProvider>());
  ExpectDelivered(connector, SampleRecords());
  // The connector connects again after a close.
  ExpectDelivered(connector, {"second connection"});
}

// The failure goes to the library's log; the standard streams are the host's and get nothing.
TEST_F(DtlsLoopbackTest, AWrongKeyFailsTheHandshake) {
  LoggedLines log;
  DtlsConnector connector(std::make_shared<DtlsEntropyProvider>());
  const bool connected = connector.Connect(ServerBridge(), PortSetting("KV_DTLS_OTHER_KEY_PORT"));
  EXPECT_EQ(log.Printed(), "");
  const std::string logged = log.Text();
  EXPECT_FALSE(connected);
  EXPECT_NE(logged.find("[MBEDTLS_CLNT_W] Handshake failed! mbedtls_ssl_handshake returned -0x"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("DtlsConnector: handshake failed\n"), std::string::npos);
  EXPECT_FALSE(connector.Send(reinterpret_cast<const uint8_t*>("x"), 1));
}

// A port that never lets the handshake on: it answers every hello it hears, at most every `interval`, with a
// new HelloVerifyRequest, for at most `keepsItUpFor` (so that a client without a deadline fails the test
// instead of hanging it). With no interval it says nothing.
class StallingPeer {
 public:
  StallingPeer(std::chrono::milliseconds interval, std::chrono::seconds keepsItUpFor)
      : socket_(support::Endpoint{"127.0.0.1", 0}) {
    bound_ = socket_.bind() == 0;
    thread_ = std::thread([this, interval, keepsItUpFor] { Serve(interval, keepsItUpFor); });
  }
  ~StallingPeer() {
    stop_ = true;
    thread_.join();
  }
  StallingPeer(const StallingPeer&) = delete;
  StallingPeer& operator=(const StallingPeer&) = delete;

  bool bound() const { return bound_; }
  uint16_t port() const { return socket_.local_endpoint().port; }
  int requestsSent() const { return requestsSent_; }
  int hellosHeard() const { return hellosHeard_; }

 private:
  void Serve(std::chrono::milliseconds interval, std::chrono::seconds keepsItUpFor) {
    const auto until = steady_clock::now() + keepsItUpFor;
    auto next = steady_clock::time_point::max();
    support::Endpoint client;
    std::vector<unsigned char> buffer(2048);
    while (!stop_) {
      support::Endpoint from;
      const int length = socket_.receive_from(buffer.data(), buffer.size(), std::chrono::milliseconds(50), from);
      if (length > 0 && kvtest::IsClientHello(buffer.data(), static_cast<size_t>(length))) {
        ++hellosHeard_;
        client = from;
        if (next == steady_clock::time_point::max()) next = steady_clock::now();
      }
      const auto now = steady_clock::now();
      if (interval.count() > 0 && now >= next && now < until) {
        const std::vector<unsigned char> request = kvtest::HelloVerifyRequest(static_cast<uint16_t>(requestsSent_));
        if (socket_.send_to(request.data(), request.size(), client) > 0) ++requestsSent_;
        next = now + interval;
      }
    }
  }

  support::SocketUdp socket_;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> requestsSent_{0};
  std::atomic<int> hellosHeard_{0};
  std::thread thread_;
};

// Whatever the port answers short of a handshake, the connection fails within the time a silent port takes:
// retransmissions from 100 ms doubling up to the 6000 ms maximum, 12.3 s in all.
TEST_F(DtlsLoopbackTest, APortThatNeverCompletesTheHandshakeFailsItWithinTheTimeOuts) {
  struct Case {
    const char* name;
    std::chrono::milliseconds helloVerifyInterval;  // 0: silent
  };
  const Case cases[] = {{"silent", std::chrono::milliseconds(0)},
                        {"a HelloVerifyRequest every 5 s", std::chrono::milliseconds(5000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingPeer peer(c.helloVerifyInterval, std::chrono::seconds(90));
    ASSERT_TRUE(peer.bound());
    DtlsConnector connector(std::make_shared<DtlsEntropyProvider>());

    LoggedLines log;
    const auto start = steady_clock::now();
    const bool connected = connector.Connect(MakeBridge("127.0.0.1", Setting("KV_DTLS_PSK"), "someone"), peer.port());
    const auto elapsed = steady_clock::now() - start;
    EXPECT_EQ(log.Printed(), "");
    const std::string logged = log.Text();
    std::printf("%s: the handshake failed after %lld ms, %d HelloVerifyRequests, %d hellos\n", c.name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
                peer.requestsSent(), peer.hellosHeard());

    EXPECT_FALSE(connected);
    EXPECT_GE(elapsed, std::chrono::seconds(6));
    EXPECT_LT(elapsed, std::chrono::seconds(40));
    if (c.helloVerifyInterval.count() > 0) {
      EXPECT_GE(peer.requestsSent(), 2);  // the client took the requests and said hello again
      EXPECT_GT(peer.hellosHeard(), peer.requestsSent());
    }
    EXPECT_NE(logged.find("[MBEDTLS_CLNT_W] Handshake failed! mbedtls_ssl_handshake returned -0x6800\n"),
              std::string::npos)
        << logged;
    EXPECT_NE(
        logged.find("[MBEDTLS_CLNT_W] Handshake failed! Last error was: -26624 - SSL - The operation timed out\n"),
        std::string::npos);
    EXPECT_NE(logged.find("DtlsConnector: handshake failed\n"), std::string::npos);
  }
}

// Under the leak checker: every failed attempt must give back its engine state and socket, and the connector
// still works afterwards.
TEST_F(DtlsLoopbackTest, RepeatedFailedConnectsLeaveTheConnectorClean) {
  DtlsConnector connector(std::make_shared<DtlsEntropyProvider>());
  support::SocketUdp closedPort(support::Endpoint{"127.0.0.1", 0});
  ASSERT_EQ(closedPort.bind(), 0);
  const uint16_t unusedPort = closedPort.local_endpoint().port;
  closedPort.close();

  const std::shared_ptr<Bridge> failing[] = {
      MakeBridge("127.0.0.1", Setting("KV_DTLS_PSK"), Setting("KV_DTLS_IDENTITY")),       // nothing listens
      MakeBridge("10.250.250.250", Setting("KV_DTLS_PSK"), Setting("KV_DTLS_IDENTITY")),  // no route there
      MakeBridge("127.0.0.1", Setting("KV_DTLS_PSK"), ""),                                // no identity to offer
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (const auto& bridge : failing) {
      EXPECT_FALSE(connector.Connect(bridge, unusedPort));
    }
  }
  ExpectDelivered(connector, {"after the failures"});
}

}  // namespace
}  // namespace huestream

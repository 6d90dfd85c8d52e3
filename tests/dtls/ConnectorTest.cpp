// The two connectors' own rules: the key a DTLS connection is given, and where and how plain UDP sends.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/model/Bridge.h"
#include "client/stream/DtlsConnector.h"
#include "client/stream/UdpConnector.h"
#include "client/stream/dtls/EntropyProviderBase.h"
#include "support/ProcessServices.h"
#include "support/SocketUdp.h"
#include "tests/dtls/LoggedLines.h"

namespace huestream {
namespace {

using Key = std::array<unsigned char, 16>;

TEST(DtlsConnectorTest, ReadsTheClientKeyAsHexadecimalPairsIntoSixteenBytes) {
  struct Case {
    const char* clientKey;
    // An initialiser with fewer than sixteen values leaves the rest zero, so {0x12, 0x34, 0x05}
    // also demands thirteen zero bytes behind them.
    Key expected;
  };
  // Two digits make one byte, from the left. In "zz1g0x" the pairs are zz, 1g and 0x, which read
  // as 0, 1 and 0. The last case has 36 digits, 18 pairs, and the two pairs past the sixteenth
  // byte are dropped.
  const Case cases[] = {
      {"00112233445566778899AABBCCDDEEFF",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"a0b1c2d3e4f5061728394a5b6c7d8e",  // 30 digits: the last byte stays zero
       {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17, 0x28, 0x39, 0x4A, 0x5B, 0x6C, 0x7D, 0x8E, 0x00}},
      {"12345", {0x12, 0x34, 0x05}},   // a last single digit is a pair of its own
      {"zz1g0x", {0x00, 0x01, 0x00}},  // pairs read as far as they are hexadecimal
      {"", {}},
      {"0102030405060708090a0b0c0d0e0f10ffee", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    const PskInfo psk = DtlsConnector::MakePsk(c.clientKey, "user-name");
    EXPECT_EQ(psk.key, c.expected) << c.clientKey;
    EXPECT_EQ(psk.identity, "user-name");
  }
}

// Reports failure and zero bytes produced, so the engine's random generator gets no seed.
class FailingEntropy : public EntropyProviderBase {
 public:
  bool GetEntropy(unsigned char*, size_t, size_t* produced) override {
    *produced = 0;
    return false;
  }
};

// The engine cannot be seeded, so no attempt may get as far as the network, however often it is repeated.
TEST(DtlsConnectorTest, NeverConnectsWithoutRandomBytes) {
  support::ServiceHandle services = support::acquire_process_services();
  // Port 0 lets the system choose a free one, so the socket must be bound before its port is read
  // for Connect.
  support::SocketUdp peer(support::Endpoint{"127.0.0.1", 0});
  ASSERT_EQ(peer.bind(), 0);
  auto bridge = std::make_shared<Bridge>(nullptr);
  bridge->SetIpAddress("127.0.0.1");
  bridge->SetClientKey("00112233445566778899AABBCCDDEEFF");
  bridge->SetUser("user-name");

  // Made before the connector, so that it is in place for whatever the connector logs or prints.
  LoggedLines log;
  DtlsConnector connector(std::make_shared<FailingEntropy>());
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_FALSE(connector.Connect(bridge, peer.local_endpoint().port));
  }
  EXPECT_EQ(log.Printed(), "");
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("[MBEDTLS_CLNT_W] Seeding failed!"), std::string::npos) << logged;
  // The attempt has to end at seeding; this line would show that it had gone on to a handshake.
  EXPECT_EQ(logged.find("handshake failed"), std::string::npos);
  EXPECT_FALSE(connector.Send(reinterpret_cast<const uint8_t*>("x"), 1));
  char buffer[64];
  // The peer was bound during all five attempts, so a datagram from any of them would be waiting
  // in its queue. A timeout means that none was sent.
  EXPECT_EQ(peer.receive(buffer, sizeof(buffer), std::chrono::milliseconds(100)), support::SocketUdp::kTimeout);
}

struct UdpConnectorTest : ::testing::Test {
  // A failed ASSERT here keeps the test body from running with a receiver that has no port.
  void SetUp() override { ASSERT_EQ(receiver.bind(), 0); }

  // Plain UDP is given neither client key nor user here; the address is all these tests set.
  std::shared_ptr<Bridge> BridgeAt(const std::string& address) {
    auto bridge = std::make_shared<Bridge>(nullptr);
    bridge->SetIpAddress(address);
    return bridge;
  }
  uint16_t ReceiverPort() const { return receiver.local_endpoint().port; }
  // One datagram from the receiver's queue, or empty after a second.
  std::string Receive(support::Endpoint& from) {
    std::vector<char> buffer(2048);
    const int length = receiver.receive_from(buffer.data(), buffer.size(), std::chrono::seconds(1), from);
    // Any result that is not a positive length becomes an empty string, so a timeout and an error
    // look the same to the tests.
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
  }
  bool SendText(UdpConnector& connector, const std::string& text) {
    return connector.Send(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  }

  // Declared before the receiver, so the services are acquired before the socket is made and
  // released after it is destroyed.
  support::ServiceHandle services = support::acquire_process_services();
  support::SocketUdp receiver{support::Endpoint{"127.0.0.1", 0}};
};

TEST_F(UdpConnectorTest, SendsToTheAddressBeforeAColonAtTheGivenPortFromAFreshSocketEachConnect) {
  UdpConnector connector;
  EXPECT_FALSE(SendText(connector, "before connecting"));

  // The port in the address and the port argument differ. The datagram reaches the receiver only
  // if 80 is ignored and the argument used.
  ASSERT_TRUE(connector.Connect(BridgeAt("127.0.0.1:80"), ReceiverPort()));
  EXPECT_TRUE(SendText(connector, "first"));
  support::Endpoint firstSender;
  EXPECT_EQ(Receive(firstSender), "first");

  ASSERT_TRUE(connector.Connect(BridgeAt("127.0.0.1"), ReceiverPort()));
  EXPECT_TRUE(SendText(connector, "second"));
  support::Endpoint secondSender;
  EXPECT_EQ(Receive(secondSender), "second");
  // The receiver sees the sender's port, so a different one shows that the second Connect did not
  // go on with the first socket.
  EXPECT_NE(firstSender.port, secondSender.port);

  connector.Disconnect();
  EXPECT_FALSE(SendText(connector, "after disconnecting"));
  support::Endpoint none;
  // Waits out the full second of Receive, to catch a datagram that left although Send returned
  // false.
  EXPECT_EQ(Receive(none), "");
}

TEST_F(UdpConnectorTest, ReportsADatagramThatWasNotSent) {
  UdpConnector connector;
  ASSERT_TRUE(connector.Connect(BridgeAt("127.0.0.1"), ReceiverPort()));
  // Over IPv4 a datagram holds at most 65535 - 20 - 8 = 65507 bytes of payload, after the IP and
  // UDP headers.
  const std::string oversized(70000, 'x');  // more than one datagram can carry
  EXPECT_FALSE(SendText(connector, oversized));

  // Once the peer is gone, the system reports the refused datagrams.
  receiver.close();
  bool refused = false;
  // The refusal comes back after the send that caused it, so that send may still succeed and a
  // later one reports the error. 100 attempts 10 ms apart give it about a second.
  for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
    refused = !SendText(connector, "anyone there?");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refused);
}

TEST_F(UdpConnectorTest, AnAddressThatCannotBeReachedFailsToConnect) {
  // The first address is well formed and counts on the machine having no route to it; the second
  // cannot be read as an address at all.
  for (const char* address : {"10.250.250.250", "not an address", ""}) {
    // A new connector for each address, so that no state from an earlier one can decide the
    // result.
    UdpConnector connector;
    EXPECT_FALSE(connector.Connect(BridgeAt(address), ReceiverPort())) << address;
    EXPECT_FALSE(SendText(connector, "nothing")) << address;
  }
}

}  // namespace
}  // namespace huestream

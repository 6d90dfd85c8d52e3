// The DTLS engine's services: its logger, timer and random source.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/stream/dtls/DtlsEntropyProvider.h"
#include "client/stream/dtls/DtlsLogger.h"
#include "client/stream/dtls/DtlsTimerProvider.h"
#include "client/stream/dtls/DtlsUdpClient.h"
#include "support/ProcessServices.h"
#include "support/SocketUdp.h"

namespace huestream {
namespace {

// RecordLine is a plain function with no object to write to, so the lines land in this shared
// list, which a test clears before it counts them.
std::vector<std::string> loggedLines;
void RecordLine(const char* text) { loggedLines.emplace_back(text); }

TEST(DtlsLoggerTest, FormatsTaggedLinesOfAnyLength) {
  const std::string longText(5000, 'x');
  struct Case {
    const char* tag;
    std::string expected;
  };
  // An empty tag drops the brackets and the space after them, and the logger adds the line end
  // itself. The 5000 letters make a line cut off at some buffer's size fail the comparison.
  const Case cases[] = {
      {"MBEDTLS_CLNT_W", "[MBEDTLS_CLNT_W] Handshake failed! returned -0x6800 " + longText + "\n"},
      {"", "Handshake failed! returned -0x6800 " + longText + "\n"},
  };
  for (const Case& c : cases) {
    loggedLines.clear();
    DtlsLogger(&RecordLine, c.tag).Log("Handshake failed! returned -0x%x %s", 0x6800u, longText.c_str());
    ASSERT_EQ(loggedLines.size(), 1u);
    EXPECT_EQ(loggedLines[0], c.expected);
  }

  loggedLines.clear();
  DtlsLogger(nullptr, "TAG").Log("nothing %d", 1);
  EXPECT_TRUE(loggedLines.empty());
}

// Nothing sets this back between tests; each test gets a new timer and depends only on the time
// that passes from there.
std::chrono::steady_clock::time_point fakeNow;

struct DtlsTimerProviderTest : ::testing::Test {
  DtlsTimerProvider timer{[] { return fakeNow; }};
  void Advance(int ms) { fakeNow += std::chrono::milliseconds(ms); }
};

TEST_F(DtlsTimerProviderTest, ReportsCancelledUntilSetAndAfterAZeroFinalDelay) {
  // GetDelay answers -1 when cancelled, 0 before the first delay has passed, 1 once it has and 2
  // once both have.
  EXPECT_EQ(timer.GetDelay(), -1);
  timer.SetDelay(100, 400);
  EXPECT_EQ(timer.GetDelay(), 0);
  // A final delay of zero cancels the timer, so 1000 ms later the answer is -1 and not 2.
  timer.SetDelay(0, 0);
  Advance(1000);
  EXPECT_EQ(timer.GetDelay(), -1);
}

TEST_F(DtlsTimerProviderTest, ReportsWhichDelayHasPassed) {
  Advance(12345);  // the timer counts from its own construction, not from the clock's zero
  timer.SetDelay(100, 400);
  // afterMs counts from SetDelay, so the loop advances by the difference: from 99 to 100 the clock
  // moves 1 ms. The pairs 99/100 and 399/400 check that a delay has passed at its exact
  // millisecond.
  constexpr struct {
    int afterMs;
    int32_t expected;
  } steps[] = {{0, 0}, {99, 0}, {100, 1}, {399, 1}, {400, 2}, {5000, 2}};
  int elapsed = 0;
  for (const auto& step : steps) {
    Advance(step.afterMs - elapsed);
    elapsed = step.afterMs;
    EXPECT_EQ(timer.GetDelay(), step.expected) << "after " << step.afterMs << " ms";
  }
  // Setting again restarts both delays from now.
  timer.SetDelay(50, 60);
  EXPECT_EQ(timer.GetDelay(), 0);
  Advance(55);
  EXPECT_EQ(timer.GetDelay(), 1);
}

TEST_F(DtlsTimerProviderTest, CountsWholeMillisecondsOnly) {
  timer.SetDelay(1, 2);
  // 999 microseconds truncate to 0 ms, where rounding would already report the first delay; one
  // more microsecond completes it.
  fakeNow += std::chrono::microseconds(999);
  EXPECT_EQ(timer.GetDelay(), 0);
  fakeNow += std::chrono::microseconds(1);
  EXPECT_EQ(timer.GetDelay(), 1);
}

TEST(DtlsTimerProviderClockTest, RunsOnTheMonotonicClock) {
  DtlsTimerProvider timer;
  timer.SetDelay(1, 10000);
  const auto start = std::chrono::steady_clock::now();
  // The 2 s limit ends the loop if the timer's clock stands still, and the distant final delay of
  // 10000 ms keeps the expected answer at 1 rather than 2.
  while (timer.GetDelay() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
  }
  EXPECT_EQ(timer.GetDelay(), 1);
}

TEST(DtlsEntropyProviderTest, FillsTheWholeBufferWithFreshBytes) {
  DtlsEntropyProvider provider;
  std::vector<unsigned char> first(64), second(64);
  // 7 is neither 0 nor 64, so a provider that leaves the count unwritten is noticed.
  size_t produced = 7;
  ASSERT_TRUE(provider.GetEntropy(first.data(), first.size(), &produced));
  EXPECT_EQ(produced, first.size());
  ASSERT_TRUE(provider.GetEntropy(second.data(), second.size(), &produced));
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::vector<unsigned char>(64, 0));
}

}  // namespace
}  // namespace huestream

namespace huestream {
namespace {

// The UDP client speaks in the engine's codes: -68 for a peer that cannot be reached, its time-out and
// want-read codes for a receive that timed out or was interrupted by a close.
TEST(DtlsUdpClientTest, CarriesDatagramsAndReportsInTheEnginesCodes) {
  support::ServiceHandle services = support::acquire_process_services();
  // Port 0 lets the system pick a free port, which local_endpoint() then gives to the client.
  support::SocketUdp peer(support::Endpoint{"127.0.0.1", 0});
  ASSERT_EQ(peer.bind(), 0);

  DtlsUdpClient unreachable;
  unreachable.Open();
  EXPECT_EQ(unreachable.Connect("10.250.250.250", 2100), -68);

  DtlsUdpClient client;
  client.Open();
  ASSERT_EQ(client.Connect("127.0.0.1", peer.local_endpoint().port), 0);
  // The zero byte belongs to the datagram: a result of 3 shows that the length argument counts,
  // not a terminator.
  const unsigned char hello[] = {'h', 'i', 0};
  EXPECT_EQ(client.Send(hello, sizeof(hello)), 3);
  char received[16];
  support::Endpoint sender;
  ASSERT_EQ(peer.receive_from(received, sizeof(received), std::chrono::seconds(1), sender), 3);
  ASSERT_EQ(peer.send_to("back", 4, sender), 4);

  unsigned char buffer[16];
  EXPECT_EQ(client.ReceiveTimeout(buffer, sizeof(buffer), 1000), 4);
  EXPECT_EQ(client.ReceiveTimeout(buffer, sizeof(buffer), 20), -0x6800);

  // The close comes from another thread while ReceiveTimeout waits. Its 5000 ms limit lies far
  // beyond the 50 ms sleep, so an interrupted wait (-0x6900) is told apart from a time-out
  // (-0x6800).
  std::thread closer([&client] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.Close();
  });
  EXPECT_EQ(client.ReceiveTimeout(buffer, sizeof(buffer), 5000), -0x6900);
  closer.join();
}

// Every connection attempt of the engine opens the transport anew: each Open gives a socket of its own, on a
// port of its own, so nothing of an earlier attempt reaches the next.
TEST(DtlsUdpClientTest, EachOpenReplacesTheSocket) {
  support::ServiceHandle services = support::acquire_process_services();
  support::SocketUdp peer(support::Endpoint{"127.0.0.1", 0});
  ASSERT_EQ(peer.bind(), 0);

  DtlsUdpClient client;
  std::vector<uint16_t> senderPorts;
  for (const unsigned char byte : {'a', 'b'}) {
    // No Close comes between the rounds, so the second Open has to replace the first socket
    // itself.
    client.Open();
    ASSERT_EQ(client.Connect("127.0.0.1", peer.local_endpoint().port), 0);
    ASSERT_EQ(client.Send(&byte, 1), 1);
    char received[4];
    support::Endpoint sender;
    ASSERT_EQ(peer.receive_from(received, sizeof(received), std::chrono::seconds(1), sender), 1);
    EXPECT_EQ(received[0], static_cast<char>(byte));
    senderPorts.push_back(sender.port);
  }
  EXPECT_NE(senderPorts[0], senderPorts[1]);
  client.Close();
}

}  // namespace
}  // namespace huestream

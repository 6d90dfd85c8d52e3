// The DTLS client's own rules, over an engine that records what it is asked to do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/stream/dtls/DTLSClient.h"
#include "tests/dtls/LoggedLines.h"

namespace huestream {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;

// Stands in for the engine behind the client, so the tests see which steps the client asks for, in
// what order and with what arguments, without a network.
class MockEngine : public IClientWrapper {
 public:
  MOCK_METHOD(bool, Init, (), (override));
  MOCK_METHOD(bool, SetPsk, (const PskInfo&), (override));
  MOCK_METHOD(bool, Setup, (DTLSClient*, uint32_t, uint32_t), (override));
  MOCK_METHOD(void, Deinit, (), (override));
  MOCK_METHOD(void, Close, (), (override));
  MOCK_METHOD(bool, Connect, (const std::string&, const std::string&, const PskInfo&), (override));
  MOCK_METHOD(bool, Handshake, (), (override));
  MOCK_METHOD(int32_t, Send, (const unsigned char*, size_t), (override));
};

class MockNotifier : public IClientNotifier {
 public:
  MOCK_METHOD(void, NotifyHandshakeFailed, (), (override));
};

struct DtlsClientTest : ::testing::Test {
  // NiceMock lets calls without an expectation pass silently and return false or 0, so each test
  // states just the steps it cares about. The pointer is shared with the client under test.
  std::shared_ptr<NiceMock<MockEngine>> engine = std::make_shared<NiceMock<MockEngine>>();
  MockNotifier notifier;
  PskInfo psk{{}, "user"};
  const unsigned char frame[3] = {1, 2, 3};
};

TEST_F(DtlsClientTest, LogsItsBuildInfoLineWhenMadeAndPrintsNothing) {
  LoggedLines log;
  // This client is made without a notifier, which is enough here because it never connects.
  DTLSClient client(engine, nullptr);
  EXPECT_EQ(log.Text(), "[EDTLS_CLNT] Build info: UNKNOWN_BUILD_TYPE@:\n");
  EXPECT_EQ(log.Printed(), "");
}

TEST_F(DtlsClientTest, SendsNothingUntilAHandshakeSucceeded) {
  DTLSClient client(engine, &notifier);
  // Holds for the whole test, so it covers both the Send before any Connect and the one after the
  // failed handshake.
  EXPECT_CALL(*engine, Send).Times(0);
  EXPECT_EQ(client.Send(frame, sizeof(frame)), 0);

  ON_CALL(*engine, Setup).WillByDefault(Return(true));
  ON_CALL(*engine, Connect).WillByDefault(Return(true));
  // Setup and Connect succeed, so the attempt gets as far as the handshake and fails there.
  ON_CALL(*engine, Handshake).WillByDefault(Return(false));
  EXPECT_CALL(notifier, NotifyHandshakeFailed());
  EXPECT_FALSE(client.Connect("127.0.0.1", "2100", psk));
  EXPECT_EQ(client.Send(frame, sizeof(frame)), 0);
}

TEST_F(DtlsClientTest, ConnectsInOrderAndClosesOnlyAnOpenConnectionOnce) {
  DTLSClient client(engine, &notifier);
  {
    // Expectations made while this object lives must be met in the order written; the block ends
    // before the client is used.
    InSequence order;
    // The longest wait comes first, then the shortest. Doubling from 100 ms with a cap of 6000 ms
    // gives 100 + 200 + 400 + 800 + 1600 + 3200 + 6000 = 12300 ms before a silent peer is given
    // up.
    EXPECT_CALL(*engine, Setup(&client, 6000u, 100u)).WillOnce(Return(true));
    EXPECT_CALL(*engine, Connect("10.0.0.2", "2100", _)).WillOnce(Return(true));
    EXPECT_CALL(*engine, Handshake()).WillOnce(Return(true));
    // The frame is compared by address, so the client has to hand on the caller's buffer and not a
    // copy.
    EXPECT_CALL(*engine, Send(frame, 3u)).WillOnce(Return(3));
    EXPECT_CALL(*engine, Close());
    EXPECT_CALL(*engine, Deinit());
  }
  EXPECT_CALL(notifier, NotifyHandshakeFailed()).Times(0);
  ASSERT_TRUE(client.Connect("10.0.0.2", "2100", psk));
  EXPECT_EQ(client.Send(frame, sizeof(frame)), 3);
  client.Close();
  // Close and Deinit are expected once each, so a second Close that reached the engine would fail
  // the test.
  client.Close();
  EXPECT_EQ(client.Send(frame, sizeof(frame)), 0);
}

TEST_F(DtlsClientTest, ReconnectingClosesTheOpenConnectionFirst) {
  ON_CALL(*engine, Setup).WillByDefault(Return(true));
  ON_CALL(*engine, Connect).WillByDefault(Return(true));
  ON_CALL(*engine, Handshake).WillByDefault(Return(true));
  DTLSClient client(engine, &notifier);
  ASSERT_TRUE(client.Connect("10.0.0.2", "2100", psk));
  {
    // Set after the first Connect, so these count the second one only: the old connection must be
    // closed and released before Setup runs again.
    InSequence order;
    EXPECT_CALL(*engine, Close());
    EXPECT_CALL(*engine, Deinit());
    EXPECT_CALL(*engine, Setup);
  }
  // The expectations are checked and cleared while the client is still alive, so what it calls on
  // the engine as it is destroyed does not count against them.
  ASSERT_TRUE(client.Connect("10.0.0.2", "2100", psk));
  ::testing::Mock::VerifyAndClearExpectations(engine.get());
}

// Whichever step fails, the attempt releases the engine's state and socket and reports failure; only a failed
// handshake is announced.
TEST_F(DtlsClientTest, AFailedStepFailsTheConnectionAndReleasesWhatItMade) {
  struct Case {
    bool setup, connect, handshake;
    // How often each later step may run: a failed step stops the attempt, so a failed setup means
    // no connect and no handshake.
    int connects, handshakes, notifications;
  };
  constexpr Case cases[] = {
      {false, true, true, 0, 0, 0},
      {true, false, true, 1, 0, 0},
      {true, true, false, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "setup " << c.setup << " connect " << c.connect);
    // StrictMock fails on any call without an expectation, so this also shows that neither making
    // the client nor connecting it uses Init or SetPsk.
    auto strictEngine = std::make_shared<::testing::StrictMock<MockEngine>>();
    MockNotifier caseNotifier;
    DTLSClient client(strictEngine, &caseNotifier);
    {
      InSequence order;
      EXPECT_CALL(*strictEngine, Setup).WillOnce(Return(c.setup));
      EXPECT_CALL(*strictEngine, Connect).Times(c.connects).WillRepeatedly(Return(c.connect));
      EXPECT_CALL(*strictEngine, Handshake).Times(c.handshakes).WillRepeatedly(Return(c.handshake));
      // Its place in the sequence means that a failed handshake is announced before the engine is
      // closed.
      EXPECT_CALL(caseNotifier, NotifyHandshakeFailed).Times(c.notifications);
      // Expected in all three cases, even when Setup failed and no connection was ever opened.
      EXPECT_CALL(*strictEngine, Close());
      EXPECT_CALL(*strictEngine, Deinit());
    }
    EXPECT_FALSE(client.Connect("10.0.0.2", "2100", psk));
    // The strict engine has no expectation for Send, so the client has to return 0 without asking
    // it.
    EXPECT_EQ(client.Send(frame, sizeof(frame)), 0);
    ::testing::Mock::VerifyAndClearExpectations(strictEngine.get());
  }
}

}  // namespace
}  // namespace huestream

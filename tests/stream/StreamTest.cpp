#include "client/stream/Stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/stream/ProtocolSerializer.h"
#include "tests/stream/ReadyBridge.h"

namespace huestream {
namespace {

using testing::MakeReadyBridge;

// Records every datagram; fails the first `failures` connects.
class RecordingConnector : public IConnector {
 public:
  explicit RecordingConnector(int failures = 0) : failures_(failures) {}
  bool Connect(std::shared_ptr<Bridge>, uint16_t port) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++connects;
    lastPort = port;
    if (onConnect) onConnect();
    if (failures_ > 0) {
      --failures_;
      return false;
    }
    connected = true;
    return true;
  }
  void Disconnect() override {
    std::lock_guard<std::mutex> lock(mutex);
    connected = false;
    ++disconnects;
  }
  bool Send(const uint8_t* bytes, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(connected) << "a frame went through a closed connector";
    frames.emplace_back(bytes, bytes + length);
    return true;
  }

  std::mutex mutex;
  int connects = 0;
  int disconnects = 0;
  bool connected = false;
  uint16_t lastPort = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::function<void()> onConnect;  // runs within each connect, under the connector's lock

 private:
  int failures_;
};

// A starter whose outcome the test decides; counts what the stream asked of it, and records each request as
// "start " or "stop " followed by the bridge's address, "/" and its selected group.
struct StarterLog {
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  bool startSucceeds = true;

  void Record(const std::string& what, const Bridge& bridge) {
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(what + " " + bridge.GetIpAddress() + "/" + bridge.GetSelectedGroupId());
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }

  std::mutex mutex;
  std::vector<std::string> requests;
};

class ScriptedStarter : public IStreamStarter {
 public:
  ScriptedStarter(std::shared_ptr<Bridge> bridge, StarterLog* log) : bridge_(std::move(bridge)), log_(log) {}
  bool Start(int32_t) override {
    ++log_->starts;
    log_->Record("start", *bridge_);
    if (log_->startSucceeds) {
      bridge_->GetSelectedGroup()->SetActive(true);
      bridge_->GetSelectedGroup()->SetOwner(bridge_->GetUser());
    }
    return log_->startSucceeds;
  }
  bool Start(bool) override { return Start(int32_t{1}); }
  void Stop() override {
    ++log_->stops;
    log_->Record("stop", *bridge_);
    if (bridge_->IsValidGroupSelected()) {
      bridge_->GetSelectedGroup()->SetActive(false);
      bridge_->GetSelectedGroup()->SetOwner("");
    }
  }
  bool DeactivateGroup(const std::string&) override { return true; }

 private:
  std::shared_ptr<Bridge> bridge_;
  StarterLog* log_;
};

class ScriptedFactory : public IStreamFactory {
 public:
  explicit ScriptedFactory(StarterLog* log) : log_(log) {}
  std::shared_ptr<IStreamStarter> CreateStreamStarter(std::shared_ptr<Bridge> bridge) override {
    return std::make_shared<ScriptedStarter>(std::move(bridge), log_);
  }

 private:
  StarterLog* log_;
};

// A clock that moves only when slept on, so no test waits for the real periods; each sleep still
// yields for a moment so that a render thread does not spin.
class ManualTime : public ITimeManager {
 public:
  int64_t Now() override { return now_; }
  void Sleep(int64_t ms) override {
    if (ms <= 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleeps_.push_back(ms);
    }
    now_ += ms;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void UpdateTime() override {}
  std::vector<int64_t> sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<int64_t> now_{0};
  std::mutex mutex_;
  std::vector<int64_t> sleeps_;
};

struct StreamFixture {
  explicit StreamFixture(int connectFailures = 0)
      : connector(std::make_shared<RecordingConnector>(connectFailures)),
        time(std::make_shared<ManualTime>()),
        stream(std::make_shared<StreamSettings>(), std::make_shared<AppSettings>(), time, connector,
               std::make_shared<ScriptedFactory>(&log)) {}
  StarterLog log;
  std::shared_ptr<RecordingConnector> connector;
  std::shared_ptr<ManualTime> time;
  Stream stream;
};

TEST(StreamTest, StartsActivatesConnectsAndNumbersFramesFromZero) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  ASSERT_TRUE(f.stream.Start(bridge));
  EXPECT_TRUE(f.stream.IsStreaming());
  EXPECT_EQ(f.log.starts, 1);
  EXPECT_EQ(f.connector->lastPort, 2100);
  EXPECT_EQ(f.time->sleeps(), std::vector<int64_t>{500});

  for (int i = 0; i < 257; ++i) f.stream.RenderSingleFrame();
  ASSERT_EQ(f.connector->frames.size(), 257u);
  EXPECT_EQ(f.connector->frames[0][11], 0);
  EXPECT_EQ(f.connector->frames[255][11], 255);
  EXPECT_EQ(f.connector->frames[256][11], 0);
  EXPECT_EQ(f.stream.GetFrameCounter(), 257);
  // Three lights of the selected group in every frame.
  EXPECT_EQ(f.connector->frames[0].size(), ProtocolSerializer::kHeaderSize + 3 * ProtocolSerializer::kLightSize);
}

TEST(StreamTest, StartingTheSameTargetAgainDoesNothing) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  ASSERT_TRUE(f.stream.StartWithRenderThread(bridge));
  auto same = MakeReadyBridge();
  EXPECT_TRUE(f.stream.StartWithRenderThread(same));
  EXPECT_EQ(f.log.starts, 1);
  EXPECT_EQ(f.connector->connects, 1);
  f.stream.Stop(bridge);
}

TEST(StreamTest, ABridgeThatIsNotReadyIsRefusedWithoutAnyRequest) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  bridge->SelectGroup("no such group");
  bridge->SetGroups(std::make_shared<GroupList>());
  EXPECT_FALSE(f.stream.Start(bridge));
  EXPECT_EQ(f.log.starts, 0);
  EXPECT_EQ(f.connector->connects, 0);
  EXPECT_FALSE(f.stream.IsStreaming());
}

TEST(StreamTest, GivesUpAfterFiveFailedConnectsAndSwitchesTheGroupOffAgain) {
  StreamFixture f(/*connectFailures=*/5);
  auto bridge = MakeReadyBridge();
  EXPECT_FALSE(f.stream.Start(bridge));
  EXPECT_EQ(f.connector->connects, 5);
  EXPECT_EQ(f.time->sleeps(), std::vector<int64_t>(5, 500));
  EXPECT_EQ(f.log.stops, 1);
  EXPECT_FALSE(f.stream.IsStreaming());
  EXPECT_FALSE(bridge->IsStreaming());
}

// A client that ends while a connection attempt runs (its release calls EndRequests from another thread)
// tries no more after that attempt, and the group is switched off again.
TEST(StreamTest, AnEndDuringTheConnectAttemptsStopsThemAndSwitchesTheGroupOff) {
  StreamFixture f(/*connectFailures=*/5);
  f.connector->onConnect = [&f] { f.stream.EndRequests(); };
  auto bridge = MakeReadyBridge();
  EXPECT_FALSE(f.stream.Start(bridge));
  EXPECT_EQ(f.connector->connects, 1);
  EXPECT_EQ(f.log.stops, 1);
  EXPECT_FALSE(f.stream.IsStreaming());
  EXPECT_FALSE(bridge->IsStreaming());
}

TEST(StreamTest, ConnectsOnTheFifthAttempt) {
  StreamFixture f(/*connectFailures=*/4);
  EXPECT_TRUE(f.stream.Start(MakeReadyBridge()));
  EXPECT_EQ(f.connector->connects, 5);
}

TEST(StreamTest, AFrameWhileNotStreamingSendsNothing) {
  StreamFixture f;
  f.stream.RenderSingleFrame();
  EXPECT_TRUE(f.connector->frames.empty());
  EXPECT_EQ(f.stream.GetFrameCounter(), 0);
}

TEST(StreamTest, RenderLoopSleepsOnlyTheRestOfThePeriod) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  // Each frame takes 5 ms of the clock; at 50 frames a second the loop sleeps the other 15.
  f.stream.SetRenderCallback([&] { f.time->Sleep(5); });
  ASSERT_TRUE(f.stream.StartWithRenderThread(bridge));
  while (f.time->sleeps().size() < 7) std::this_thread::yield();
  f.stream.Stop(bridge);
  auto sleeps = f.time->sleeps();
  sleeps.resize(7);
  EXPECT_EQ(sleeps, (std::vector<int64_t>{500, 5, 15, 5, 15, 5, 15}));
}

TEST(StreamTest, StopWaitsForTheRenderThreadBeforeDisconnecting) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  std::atomic<int> renders{0};
  f.stream.SetRenderCallback([&] { ++renders; });
  ASSERT_TRUE(f.stream.StartWithRenderThread(bridge));
  while (renders < 3) std::this_thread::yield();
  f.stream.Stop(bridge);  // RecordingConnector fails the test if a frame follows the disconnect
  EXPECT_FALSE(f.stream.IsStreaming());
  EXPECT_EQ(f.connector->disconnects, 1);
  EXPECT_EQ(f.log.stops, 1);
  EXPECT_FALSE(bridge->IsStreaming());
}

TEST(StreamTest, ReplacingTheCallbackAndGroupWhileRenderingIsSafe) {
  StreamFixture f;
  auto bridge = MakeReadyBridge();
  ASSERT_TRUE(f.stream.StartWithRenderThread(bridge));
  for (int i = 0; i < 200; ++i) {
    f.stream.SetRenderCallback([] {});
    bridge->SelectGroup(i % 2 == 0 ? "2" : "1");
    f.stream.UpdateBridgeGroup(bridge);
  }
  f.stream.Stop(bridge);
  SUCCEED();  // the sanitizers judge this one
}

// What a stop switches off: the group the stream streamed to, unless the bridge it is handed is that same
// target, and the handed bridge's group whenever that one streams.
TEST(StreamTest, StopSwitchesOffItsOwnTargetAndAStreamingBridgeItIsHanded) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Bridge>(const std::shared_ptr<Bridge>& streamed)> handed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the streamed bridge", [](const auto& streamed) { return streamed; }, {"stop 127.0.0.1/1"}},
      {"no bridge", [](const auto&) { return nullptr; }, {"stop 127.0.0.1/1"}},
      {"another bridge, not streaming", [](const auto&) { return MakeReadyBridge("127.0.0.2"); }, {"stop 127.0.0.1/1"}},
      {"another group of the bridge, streaming",
       [](const auto& streamed) {
         auto other = std::make_shared<Bridge>(*streamed);
         other->SelectGroup("2");
         other->GetSelectedGroup()->SetActive(true);
         other->GetSelectedGroup()->SetOwner(other->GetUser());
         return other;
       },
       {"stop 127.0.0.1/1", "stop 127.0.0.1/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFixture f;
    auto streamed = MakeReadyBridge();
    ASSERT_TRUE(f.stream.Start(streamed));
    f.stream.Stop(c.handed(streamed));
    auto requests = f.log.Requests();
    requests.erase(requests.begin());  // the start
    EXPECT_EQ(requests, c.expected);
    EXPECT_EQ(f.connector->disconnects, 1);
    EXPECT_FALSE(f.stream.IsStreaming());
    f.stream.Stop(streamed);  // no longer streaming: nothing more
    EXPECT_EQ(f.log.Requests().size(), c.expected.size() + 1);
  }
}

TEST(StreamTest, StartSwitchesOffWhatStillStreamsBeforeActivating) {
  {
    SCOPED_TRACE("left over from an earlier stream");
    StreamFixture f;
    auto bridge = MakeReadyBridge();
    bridge->GetSelectedGroup()->SetActive(true);
    bridge->GetSelectedGroup()->SetOwner(bridge->GetUser());
    ASSERT_TRUE(f.stream.Start(bridge));
    EXPECT_EQ(f.log.Requests(), (std::vector<std::string>{"stop 127.0.0.1/1", "start 127.0.0.1/1"}));
    EXPECT_EQ(f.time->sleeps(), (std::vector<int64_t>{500, 500}));
  }
  {
    SCOPED_TRACE("streaming to another target");
    StreamFixture f;
    ASSERT_TRUE(f.stream.Start(MakeReadyBridge()));
    ASSERT_TRUE(f.stream.Start(MakeReadyBridge("127.0.0.2")));
    EXPECT_EQ(f.log.Requests(),
              (std::vector<std::string>{"start 127.0.0.1/1", "stop 127.0.0.1/1", "start 127.0.0.2/1"}));
    EXPECT_EQ(f.connector->connects, 2);
    EXPECT_EQ(f.connector->disconnects, 1);
    EXPECT_TRUE(f.stream.IsStreaming());
  }
}

TEST(StreamTest, ABridgeThatRefusesActivationIsNeitherConnectedNorStopped) {
  StreamFixture f;
  f.log.startSucceeds = false;
  auto bridge = MakeReadyBridge();
  EXPECT_FALSE(f.stream.Start(bridge));
  EXPECT_EQ(f.log.Requests(), std::vector<std::string>{"start 127.0.0.1/1"});
  EXPECT_EQ(f.connector->connects, 0);
  EXPECT_TRUE(f.time->sleeps().empty());
  EXPECT_FALSE(f.stream.IsStreaming());
}

// A render callback may stop its own stream, which ends after that frame (not sent), or restart it, which the
// same render thread carries on. Either way the thread never waits for itself, and the stream, destroyed from
// another thread at once, waits for it.
TEST(StreamTest, ARenderCallbackMayStopOrRestartItsOwnStream) {
  {
    SCOPED_TRACE("stop");
    StreamFixture f;
    std::atomic<int> renders{0};
    f.stream.SetRenderCallback([&] {
      if (++renders == 3) {
        f.stream.StopIfStreaming();
      }
    });
    ASSERT_TRUE(f.stream.StartWithRenderThread(MakeReadyBridge()));
    // The stop clears the flag first and switches the group off last.
    while (f.log.stops == 0) std::this_thread::yield();
    EXPECT_EQ(renders, 3);
    std::lock_guard<std::mutex> lock(f.connector->mutex);
    EXPECT_EQ(f.connector->frames.size(), 2u);
    EXPECT_EQ(f.connector->disconnects, 1);
  }
  {
    SCOPED_TRACE("restart at another bridge");
    StreamFixture f;
    std::atomic<int> renders{0};
    f.stream.SetRenderCallback([&] {
      if (++renders == 3) {
        EXPECT_TRUE(f.stream.StartWithRenderThread(MakeReadyBridge("127.0.0.2")));
      }
    });
    ASSERT_TRUE(f.stream.StartWithRenderThread(MakeReadyBridge()));
    while (renders < 10) std::this_thread::yield();
    EXPECT_TRUE(f.stream.IsStreaming());
    EXPECT_EQ(f.log.Requests(),
              (std::vector<std::string>{"start 127.0.0.1/1", "stop 127.0.0.1/1", "start 127.0.0.2/1"}));
    std::lock_guard<std::mutex> lock(f.connector->mutex);
    EXPECT_EQ(f.connector->connects, 2);
  }
}

}  // namespace
}  // namespace huestream

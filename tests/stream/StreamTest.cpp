#include "client/stream/Stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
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

 private:
  int failures_;
};

// A starter whose outcome the test decides; counts what the stream asked of it.
struct StarterLog {
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  bool startSucceeds = true;
};

class ScriptedStarter : public IStreamStarter {
 public:
  ScriptedStarter(std::shared_ptr<Bridge> bridge, StarterLog* log) : bridge_(std::move(bridge)), log_(log) {}
  bool Start(int32_t) override {
    ++log_->starts;
    if (log_->startSucceeds) {
      bridge_->GetSelectedGroup()->SetActive(true);
      bridge_->GetSelectedGroup()->SetOwner(bridge_->GetUser());
    }
    return log_->startSucceeds;
  }
  bool Start(bool) override { return Start(int32_t{1}); }
  void Stop() override {
    ++log_->stops;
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

}  // namespace
}  // namespace huestream

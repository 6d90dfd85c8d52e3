/*
 * Drives the HueStream facade in a single process and checks what it asks of its parts. Creators
 * put into the factories give the facade recording parts when it is constructed, and the fixture
 * keeps raw pointers to them. Most tests then push a FeedbackMessage carrying a prepared bridge
 * into OnFeedbackMessage, which makes that bridge the active one, and read the recorded calls or
 * the facade's getters. The rendering tests call RenderCallback themselves, so a frame is mixed
 * exactly when the test wants one. A facade has to be built before the recorded pointers are used
 * and has to outlive their use.
 */
#include "client/api/HueStream.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/api/Factory.h"
#include "client/connect/ConnectionMonitor.h"
#include "client/control/BasicGroupLightController.h"
#include "client/model/ObjectBuilder.h"
#include "client/model/Serializable.h"
#include "client/stream/DtlsConnector.h"
#include "client/stream/ManualEffect.h"
#include "client/stream/Mixer.h"
#include "client/stream/TimeManager.h"
#include "client/stream/TimeProvider.h"
#include "client/stream/UdpConnector.h"
#include "client/stream/dtls/EntropyProviderBase.h"
#include "support/Logger.h"
#include "tests/api/FacadeStandIns.h"

namespace huestream {
namespace {

using Message = FeedbackMessage;
using testing::RecordingMonitor;
using testing::ScopedCreator;

// Tells what the facade asked of its connection front; every request finishes at once.
class RecordingConnect : public IConnect {
 public:
  void LoadBridgeInfo() override {}
  void ConnectBridge() override {}
  void ConnectBridgeBackground() override {}
  void ConnectBridgeManualIp(const std::string&) override {}
  void ConnectNewBridge() override {}
  void SetManualBridge(std::shared_ptr<Bridge>) override {}
  void ResetBridge() override {}
  void ResetAll() override {}
  void SelectGroup(std::string) override {}
  void StartStream(std::shared_ptr<IStream>) override {}
  // Counted apart from the waits, so that a test can tell a request that was sent from one that
  // was also waited for.
  void StopStream(std::shared_ptr<IStream>) override { ++stopStreams; }
  void Abort() override {}
  void OnMonitorMessage(const FeedbackMessage&) override {}
  void OnFeedbackMessage(const FeedbackMessage&) override {}
  void SetFeedbackMessageCallback(FeedbackMessageCallback) override {}
  void WaitUntilFinished() override { ++waits; }
  bool IsFinished() override { return true; }
  ConnectResult GetConnectResult() override { return ConnectResult::Uninitialized; }

  std::atomic<int> stopStreams{0};
  std::atomic<int> waits{0};
};

// Keeps the arguments of each combined request.
class RecordingGroupLights : public IBasicGroupLightController {
 public:
  void SetActiveBridge(std::shared_ptr<Bridge>) override {}
  void SetOn(bool) override {}
  void SetBrightness(double) override {}
  void SetColor(double, double) override {}
  // Both combined requests append to the same vector, so its order is the order of the calls,
  // whichever of the two was made.
  void SetOnBrightnessColor(double, double, double, bool leaveOnStateAlone) override {
    leaveOnStateAloneSent.push_back(leaveOnStateAlone);
  }
  void SetPreset(int32_t, bool leaveOnStateAlone) override { leaveOnStateAloneSent.push_back(leaveOnStateAlone); }
  void SetScene(const std::string&) override {}

  std::vector<bool> leaveOnStateAloneSent;
};

constexpr const char* kUser = "user";

// A paired bridge whose one group 7 is selected; it streams when the group is active for its user.
std::shared_ptr<Bridge> PairedBridge(bool streaming) {
  // The bridge is complete in every case: user, client key and authorization are set, so a test
  // that needs a lesser state takes one thing away afterwards.
  auto bridge = std::make_shared<Bridge>("001788fffe000001", "127.0.0.2", true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser(kUser);
  bridge->SetIsAuthorized(true);
  bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  auto group = std::make_shared<Group>();
  group->SetId("7");
  group->SetActive(streaming);
  // The owner is the bridge's own user whether or not the group streams, so the active flag alone
  // decides between the two states.
  group->SetOwner(kUser);
  bridge->GetGroups()->push_back(group);
  // The group is already in the list when it is selected by its id. EXPECT is used because an
  // ASSERT can't stand in a function that returns a value.
  EXPECT_TRUE(bridge->SelectGroup("7"));
  return bridge;
}

std::shared_ptr<Config> NewConfig(int32_t streamingMode = STREAMING_MODE_DTLS) {
  auto config = std::make_shared<Config>("app", "PC", "", "en", "US");
  config->SetStreamingMode(streamingMode);
  return config;
}

// A facade over a recording connection front, monitor and group light controller. The facade
// owns them; the pointers stay good while it lives.
class FacadeTest : public ::testing::Test {
 protected:
  // The three pointers are null until a facade is constructed, and each further facade in the same
  // test overwrites them. They dangle once the facade that owns the objects is gone.
  RecordingConnect* connect = nullptr;
  RecordingMonitor* monitor = nullptr;
  RecordingGroupLights* groupLights = nullptr;

 private:
  // Fills the fixture's pointer with the concrete object and hands ownership on through the
  // interface type, so the test can read recorded fields that the interface does not have.
  template <typename Interface, typename Made>
  static std::unique_ptr<Interface> Make(Made** watched) {
    // The raw pointer is taken before the return, which moves the object out of this local.
    auto made = std::make_unique<Made>();
    *watched = made.get();
    return made;
  }

  // The generic parameter pack takes whatever arguments the factory passes and drops them. The
  // lambda writes to the member through the captured fixture, so the pointer is set at the moment
  // the facade asks for its part.
  ScopedCreator<ConnectFactory> connectCreator_{[this](auto&&...) { return Make<IConnect>(&connect); }};
  ScopedCreator<ConnectionMonitorFactory> monitorCreator_{
      [this](auto&&...) { return Make<IConnectionMonitor>(&monitor); }};
  ScopedCreator<BasicGroupLightControllerFactory> groupLightsCreator_{
      [this](auto&&...) { return Make<IBasicGroupLightController>(&groupLights); }};
};

TEST(FactoryTest, TheConnectorEntryChoosesUdpOnlyForModeOneAndAsksForEntropyOnlyForDtls) {
  std::atomic<int> entropyProviders{0};
  // Counts and still returns the default provider, so a DTLS connector is built with a working
  // source of entropy.
  const ScopedCreator<EntropyProviderFactory> counting{[&entropyProviders] {
    ++entropyProviders;
    return CreateDefaultEntropyProvider();
  }};
  struct Case {
    int32_t mode;
    bool udp;
  };
  // Mode 1 is the one value that gives UDP. The values 0, 2 and -1 all have to end in DTLS, so an
  // unknown mode falls back to it.
  for (const Case& c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.mode);
    // The counter runs on over the cases, so each case compares with its value beforehand: mode 2
    // starts at 1, left by mode 0, and ends at 2, a difference of 1.
    const int entropyBefore = entropyProviders;
    const std::shared_ptr<IConnector> connector = ConnectorFactory::Create(NewConfig(c.mode));
    // Both casts are checked, so a product that is neither of the two types, or null, fails as
    // well.
    EXPECT_EQ(dynamic_cast<UdpConnector*>(connector.get()) != nullptr, c.udp);
    EXPECT_EQ(dynamic_cast<DtlsConnector*>(connector.get()) != nullptr, !c.udp);
    EXPECT_EQ(entropyProviders - entropyBefore, c.udp ? 0 : 1);
  }
}

TEST(FactoryTest, ThreadsCreatingThroughOneEntryAtOnceEachGetAProduct) {
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&made] {
      for (int j = 0; j < 50; ++j) {
        // A null product is not counted, so the total of 400 proves that every one of the 8 times
        // 50 calls gave an object.
        if (TimeManagerFactory::Create()) ++made;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(made, 8 * 50);
}

TEST_F(FacadeTest, ANewFacadeHasAnEmptyBridgeNoListAndInstallsItsClockAndSettings) {
  // Taken before the facade exists, to compare with after the inner scope: the facade installs its
  // time manager as the global provider, and its destruction brings the earlier one back.
  const std::shared_ptr<ITimeProvider> before = GetTimeProvider();
  auto config = NewConfig();
  {
    HueStream facade(config);
    ASSERT_NE(facade.GetActiveBridge(), nullptr);
    EXPECT_EQ(facade.GetActiveBridgeStatus(), BridgeStatus::Empty);
    ASSERT_NE(facade.GetBridgeList(), nullptr);
    EXPECT_TRUE(facade.GetBridgeList()->empty());
    EXPECT_EQ(GetTimeProvider(), facade.GetTimeManager());

    // Bridges read from JSON from now on carry this facade's settings.
    const auto bridge = std::dynamic_pointer_cast<Bridge>(Serializable::GetObjectBuilder()->Create("huestream.Bridge"));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetSettings(), config->GetBridgeSettings());

    // Never connected: shutting down asks nobody to stop a stream.
    facade.ShutDown();
    // Read inside the scope, because the recording front dies with the facade.
    EXPECT_EQ(connect->stopStreams, 0);
  }
  EXPECT_EQ(GetTimeProvider(), before);

  // A second facade must install its own settings again. If the builder kept those of the first,
  // new bridges would share settings with a facade that no longer exists.
  auto second = NewConfig();
  HueStream facade(second);
  const auto bridge = std::dynamic_pointer_cast<Bridge>(Serializable::GetObjectBuilder()->Create("huestream.Bridge"));
  EXPECT_EQ(bridge->GetSettings(), second->GetBridgeSettings());
}

TEST_F(FacadeTest, TheEndOfAProcedureStartsTheMonitorAtThePeriodOfTheBridgesStateOrStopsIt) {
  struct Case {
    const char* what;
    Message::RequestType type;
    Message::Id id;
    std::shared_ptr<Bridge> bridge;
    int expectedCall;  // a period in ms, or 0 for a stop
  };
  auto unpaired = PairedBridge(false);
  unpaired->SetIsAuthorized(false);
  const Case cases[] = {
      {"finished, streaming", Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED, PairedBridge(true),
       5000},
      {"finished, not streaming", Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED,
       PairedBridge(false), 15000},
      {"finished, not paired", Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED, unpaired, 0},
      {"internal start is handled as an end", Message::REQUEST_TYPE_INTERNAL, Message::ID_USERPROCEDURE_STARTED,
       PairedBridge(false), 15000},
      {"a procedure starts", Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_STARTED, PairedBridge(true), 0},
  };
  // One facade serves all the cases, so each message also has to replace the bridge that the case
  // before it left active.
  HueStream facade(NewConfig());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what earlier messages recorded, so that the comparison below covers this one message.
    monitor->Forget();
    facade.OnFeedbackMessage(Message(c.type, c.id, c.bridge));
    EXPECT_EQ(facade.GetActiveBridge(), c.bridge);
    // Comparing the whole vector demands exactly one call: a finished procedure with a streaming
    // bridge must give {5000}, not a stop followed by a start.
    EXPECT_EQ(monitor->Calls(), std::vector<int>{c.expectedCall});
  }
  // A message that neither starts nor ends a procedure changes the active bridge but must leave
  // the monitor alone, even when that bridge streams.
  monitor->Forget();
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, PairedBridge(true)));
  EXPECT_TRUE(monitor->Calls().empty());
}

TEST_F(FacadeTest, OnlyLoadingAndSavingMessagesReplaceTheBridgeList) {
  HueStream facade(NewConfig());
  auto saved = std::make_shared<BridgeList>(BridgeList{PairedBridge(false), PairedBridge(true)});
  facade.OnFeedbackMessage(
      Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SAVING, PairedBridge(false), saved));
  // Pointers are compared, so the facade has to hold the very list of the message and not an equal
  // copy.
  EXPECT_EQ(facade.GetBridgeList(), saved);

  // The same list is sent twice, first under an id that must not replace the list and then under
  // one that must. The message id is therefore what decides, not the content.
  auto other = std::make_shared<BridgeList>(BridgeList{PairedBridge(false)});
  facade.OnFeedbackMessage(
      Message(Message::REQUEST_TYPE_CONNECT, static_cast<Message::Id>(7), PairedBridge(false), other));
  EXPECT_EQ(facade.GetBridgeList(), saved);

  facade.OnFeedbackMessage(
      Message(Message::REQUEST_TYPE_CONNECT, Message::ID_FINISH_LOADING_BRIDGE_CONFIGURED, PairedBridge(false), other));
  EXPECT_EQ(facade.GetBridgeList(), other);
}

TEST_F(FacadeTest, AnEmptyCallbackIsNotCalledWhileMessagesStillMoveTheBridge) {
  HueStream facade(NewConfig());
  int calls = 0;
  facade.RegisterFeedbackCallback([&calls](const FeedbackMessage&) { ++calls; });
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, PairedBridge(false)));
  EXPECT_EQ(calls, 1);

  facade.RegisterFeedbackCallback(FeedbackMessageCallback());
  auto bridge = PairedBridge(false);
  monitor->Forget();
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED, bridge));
  // The count stays at 1 while the bridge and the monitor still follow the message: an empty
  // callback is skipped without cutting short the rest of the handling.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(facade.GetActiveBridge(), bridge);
  EXPECT_EQ(monitor->Calls(), std::vector<int>{15000});
}

TEST_F(FacadeTest, StoppingAStreamThatDoesNotRunAsksAndWaitsForNothing) {
  HueStream facade(NewConfig());
  // A new facade has an empty bridge, which does not stream, so neither form of the stop may reach
  // the connection front.
  facade.StopStream();
  facade.StopStreamAsync();
  EXPECT_EQ(connect->stopStreams, 0);
  EXPECT_EQ(connect->waits, 0);

  // This id makes the streaming bridge active without touching the monitor.
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, PairedBridge(true)));
  facade.StopStream();
  EXPECT_EQ(connect->stopStreams, 1);
  EXPECT_EQ(connect->waits, 1);
}

TEST_F(FacadeTest, AStreamingModeChangeMakesOneNewConnectorAndAnEqualModeNone) {
  auto config = NewConfig(STREAMING_MODE_DTLS);
  HueStream facade(config);
  std::vector<int32_t> modesMade;
  // Installed after the facade is built, so a connector made during construction is not counted.
  // The mode is read from the config at the moment of creation, so the check below also proves
  // that the new mode is stored before the connector is made.
  const ScopedCreator<ConnectorFactory> counting{[&modesMade](std::shared_ptr<Config> made) {
    modesMade.push_back(made->GetStreamingMode());
    return CreateDefaultConnector(std::move(made));
  }};
  facade.SetStreamingMode(STREAMING_MODE_DTLS);
  EXPECT_TRUE(modesMade.empty());
  facade.SetStreamingMode(STREAMING_MODE_UDP);
  EXPECT_EQ(modesMade, std::vector<int32_t>{STREAMING_MODE_UDP});
  EXPECT_EQ(config->GetStreamingMode(), STREAMING_MODE_UDP);
}

TEST_F(FacadeTest, TheCombinedGroupRequestsNeverPassTheApplicationsFlagOn) {
  HueStream facade(NewConfig());
  ASSERT_NE(groupLights, nullptr);
  facade.SetGroupOnBrightnessColor(0.5, 0.3, 0.3, true);
  facade.SetGroupOnBrightnessColor(0.5, 0.3, 0.3, false);
  facade.SetGroupPreset(1, true);
  // The calls passed true, false and true, and the controller has to see false each time.
  EXPECT_EQ(groupLights->leaveOnStateAloneSent, (std::vector<bool>{false, false, false}));
}

// Keeps the lights of every frame it is told of.
class RecordingObserver : public IStreamRenderCallback {
 public:
  void OnRender(LightListPtr lights) override { frames.push_back(std::move(lights)); }
  std::vector<LightListPtr> frames;
};

TEST_F(FacadeTest, ARenderedFrameReachesTheObserverAsACopyOnlyWithAValidGroup) {
  HueStream facade(NewConfig());
  facade.RenderCallback();  // nobody to tell

  auto observer = std::make_shared<RecordingObserver>();
  facade.RegisterStreamRenderCallback(observer);
  auto bridge = PairedBridge(false);
  bridge->GetSelectedGroup()->AddLight("5", 0.0, 0.0, 0.0);
  // A second group without lights that is not selected: the single light in the frame below shows
  // that the frame comes from the selected group.
  bridge->GetGroups()->push_back(std::make_shared<Group>());
  bridge->GetGroups()->back()->SetId("8");

  auto unselected = PairedBridge(false);
  // The id changes after the selection was made, so the bridge still selects 7 while its group is
  // now called 9.
  unselected->GetGroups()->front()->SetId("9");  // the selection names no group any more
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, unselected));
  facade.RenderCallback();
  EXPECT_TRUE(observer->frames.empty());

  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, bridge));
  facade.RenderCallback();
  ASSERT_EQ(observer->frames.size(), 1u);
  const LightListPtr& frame = observer->frames[0];
  const LightListPtr& lights = bridge->GetSelectedGroup()->GetLights();
  ASSERT_EQ(frame->size(), 1u);
  // Both the list and the light in it must be new objects with the same id. An observer that keeps
  // or changes a frame then can't disturb the lights that the mixer writes to.
  EXPECT_NE(frame, lights);
  EXPECT_NE((*frame)[0], (*lights)[0]);
  EXPECT_EQ((*frame)[0]->GetId(), "5");
}

// A manual effect that throws from its render while `failing` is set.
class ThrowingEffect : public ManualEffect {
 public:
  // Enabled from the start, so that the mixer renders it in the first frame after it is added.
  ThrowingEffect() : ManualEffect("throwing", 0) { Enable(); }
  void Render() override {
    if (failing) throw std::runtime_error("effect failed");
  }
  bool failing = true;
};

TEST_F(FacadeTest, AnEffectThatThrowsLeavesTheMixerFreeAndTheNextFrameMixes) {
  using namespace std::chrono_literals;
  HueStream facade(NewConfig());
  auto bridge = PairedBridge(false);
  bridge->GetSelectedGroup()->AddLight("5", 0.0, 0.0, 0.0);
  facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, bridge));
  auto effect = std::make_shared<ThrowingEffect>();
  effect->SetColor("5", Color(0.0, 1.0, 0.0));
  // The effect and the group are put in under one lock, so no frame can be mixed with just one of
  // them in place.
  facade.LockMixer();
  facade.AddEffect(effect);
  facade.GetMixer()->SetGroup(bridge->GetSelectedGroup());
  facade.UnlockMixer();

  EXPECT_NO_THROW(facade.RenderCallback());
  // Another thread of the application takes the mixer, as StopStream and ShutDown do.
  auto other = std::async(std::launch::async, [&facade] {
    // Tried from another thread because this one did the rendering: a recursive lock left behind
    // would let this thread in again, and a plain one would hang the test here.
    facade.LockMixer();
    facade.UnlockMixer();
  });
  const bool free = other.wait_for(10s) == std::future_status::ready;
  // Works from this thread since it is the one that rendered and would still hold the lock.
  // Without it the future's destructor would wait forever for the blocked task.
  if (!free) facade.UnlockMixer();  // the lock that the failed frame kept, so that the test can end
  EXPECT_TRUE(free) << "the failed frame kept the mixer locked";

  effect->failing = false;
  facade.RenderCallback();
  // The effect's full green has arrived in the group's own light, so the frame after the failure
  // went through the whole mix.
  EXPECT_DOUBLE_EQ((*bridge->GetSelectedGroup()->GetLights())[0]->GetColor().GetG(), 1.0);
}

// Time that moves only when the test moves it.
class SetTime : public ITimeManager {
 public:
  int64_t Now() override { return now; }
  // Returns at once and moves nothing, so time stands still between two assignments to now.
  void Sleep(int64_t) override {}
  void UpdateTime() override {}
  std::atomic<int64_t> now{0};
};

// An effect that fails every other frame writes a line now and then, not one for each failure; the line
// tells how many failures went unlogged.
TEST_F(FacadeTest, TheRenderFailureLogIsBoundedInTime) {
  // Filled when the facade creates its time manager and owned by the facade, so it is used in the
  // inner scope alone.
  SetTime* time = nullptr;
  const ScopedCreator<TimeManagerFactory> timeCreator{[&time] {
    auto made = std::make_unique<SetTime>();
    time = made.get();
    return made;
  }};
  std::mutex mutex;
  std::vector<std::string> lines;
  support::set_log_sink([&](support::LogComponent, support::LogLevel, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex);
    // Other log lines are passed over, so that they don't change the count. The text is copied
    // because the view need not outlive the call.
    if (text.find("failed to render") != std::string_view::npos) lines.emplace_back(text);
  });
  {
    HueStream facade(NewConfig());
    auto bridge = PairedBridge(false);
    facade.OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, bridge));
    auto effect = std::make_shared<ThrowingEffect>();
    facade.LockMixer();
    facade.AddEffect(effect);
    facade.UnlockMixer();
    // 30 s of frames at 50 a second, every other one failing.
    for (int frame = 0; frame < 1500; ++frame) {
      // Frame 1499 is at 29980 ms, just short of 30 s, so no fourth line falls due.
      time->now = frame * 20;
      // Even frames fail, one every 40 ms. Frame 0 is logged at 0 s and frame 500 at 10 s; the
      // failures between them are frames 2 to 498, which makes 249.
      effect->failing = frame % 2 == 0;
      facade.RenderCallback();
    }
  }
  // The sink refers to locals of this test, so it is taken out before they go, and before an
  // ASSERT below can leave the function early.
  support::set_log_sink({});
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(lines.size(), 3u);  // at 0 s, 10 s and 20 s
  // Nothing went unlogged before the first line, so it must not mention a number.
  EXPECT_EQ(lines[0].find("more failures"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("249 more failures"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace huestream

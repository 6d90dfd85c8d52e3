// The facade once it is shut down: no request reaches a procedure or waits for one, and no
// message starts the monitor again. The real connect front runs over a stand-in flow that works
// on the facade's own dispatcher, as the real flow does.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/api/HueStream.h"
#include "client/connect/Connect.h"
#include "client/connect/IConnectionFlow.h"
#include "client/connect/MessageDispatcher.h"
#include "tests/api/FacadeStandIns.h"

namespace huestream {
namespace {

using namespace std::chrono_literals;
using Message = FeedbackMessage;
using testing::RecordingMonitor;
using testing::ScopedCreator;

std::shared_ptr<Bridge> PairedBridge(bool streaming = false) {
  auto bridge = std::make_shared<Bridge>("001788fffe000001", "127.0.0.2", true, std::make_shared<BridgeSettings>());
  bridge->SetModelId("BSB002");
  bridge->SetApiversion("1.24.0");
  bridge->SetUser("user");
  bridge->SetIsAuthorized(true);
  bridge->SetClientKey("0123456789ABCDEF0123456789ABCDEF");
  auto group = std::make_shared<Group>();
  group->SetId("7");
  group->SetActive(streaming);
  group->SetOwner("user");
  bridge->GetGroups()->push_back(group);
  EXPECT_TRUE(bridge->SelectGroup("7"));
  return bridge;
}

// Every request starts a procedure on the dispatcher with a paired bridge; it finishes at once,
// or only when aborted. Monitor messages are passed on from the dispatcher.
class StandInFlow : public IConnectionFlow, public std::enable_shared_from_this<StandInFlow> {
 public:
  StandInFlow(std::shared_ptr<IMessageDispatcher> dispatcher, bool finishAtOnce)
      : dispatcher_(std::move(dispatcher)), finishAtOnce_(finishAtOnce) {}

  void LoadBridgeInfo() override { Begin(); }
  void ConnectBridge() override { Begin(); }
  void ConnectBridgeBackground() override { Begin(); }
  void ConnectBridgeManualIp(const std::string&) override { Begin(); }
  void ConnectNewBridge() override { Begin(); }
  void SetManualBridge(std::shared_ptr<Bridge>) override { Begin(); }
  void ResetBridge() override { Begin(); }
  void ResetAll() override { Begin(); }
  void SelectGroup(std::string) override { Begin(); }
  void StartStream(std::shared_ptr<IStream>) override { Begin(); }
  void StopStream(std::shared_ptr<IStream>) override { Begin(); }
  void Abort() override {
    Post([](StandInFlow& flow) { flow.Emit(Message::ID_USERPROCEDURE_FINISHED); });
  }
  void OnMonitorMessage(const FeedbackMessage& message) override {
    Post([message](StandInFlow& flow) { flow.EmitFeedbackMessage(message); });
  }
  ConnectionFlowState GetState() override { return ConnectionFlowState::Idle; }
  void EmitFeedbackMessage(const FeedbackMessage& message) override {
    FeedbackMessageCallback callback;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callback = callback_;
    }
    if (callback) callback(message);
  }
  void SetFeedbackMessageCallback(FeedbackMessageCallback callback) override {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
  }

  void Emit(Message::Id id) {
    EmitFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT_BACKGROUND, id, PairedBridge()));
  }
  int requests() const { return requests_; }

 private:
  void Begin() {
    ++requests_;
    Post([](StandInFlow& flow) {
      flow.Emit(Message::ID_USERPROCEDURE_STARTED);
      if (flow.finishAtOnce_) flow.Emit(Message::ID_USERPROCEDURE_FINISHED);
    });
  }
  void Post(std::function<void(StandInFlow&)> step) {
    dispatcher_->Queue([weak = weak_from_this(), step = std::move(step)] {
      if (auto flow = weak.lock()) step(*flow);
    });
  }

  std::shared_ptr<IMessageDispatcher> dispatcher_;
  const bool finishAtOnce_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  FeedbackMessageCallback callback_;
};

// A monitor whose start takes a while, as a real one's does (it stops the previous loop and starts a
// thread): a start that a shut-down overtakes is recorded after the shut-down's stop.
class SlowStartingMonitor : public RecordingMonitor {
 public:
  void Start(std::shared_ptr<Bridge> bridge, int intervalMs) override {
    std::this_thread::sleep_for(2ms);
    RecordingMonitor::Start(std::move(bridge), intervalMs);
  }
};

// A facade whose connect front is the real one over a stand-in flow, and whose monitor records.
class ShutDownTest : public ::testing::Test {
 protected:
  std::shared_ptr<StandInFlow> flow;
  RecordingMonitor* monitor = nullptr;
  bool finishAtOnce = false;

  std::unique_ptr<HueStream> MakeFacade() {
    return std::make_unique<HueStream>(std::make_shared<Config>("app", "PC", "", "en", "US"));
  }

  // Runs `call` on a thread of its own and tells whether it returned within a generous bound.
  // One that did not is released by finishing the procedure, so that the test can end.
  bool ReturnsPromptly(const std::function<void()>& call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(20s) == std::future_status::ready) return true;
    flow->Emit(Message::ID_USERPROCEDURE_FINISHED);
    done.wait();
    return false;
  }

  // True when the monitor's last start has been followed by a stop.
  bool MonitorStopped() {
    const std::vector<int> calls = monitor->Calls();
    return calls.empty() || calls.back() == 0;
  }

 private:
  ScopedCreator<ConnectFactory> connectCreator_{
      [this](auto&&, std::shared_ptr<IMessageDispatcher> dispatcher, auto&&...) -> std::unique_ptr<IConnect> {
        flow = std::make_shared<StandInFlow>(std::move(dispatcher), finishAtOnce);
        return std::make_unique<Connect>(flow);
      }};
  ScopedCreator<ConnectionMonitorFactory> monitorCreator_{[this](auto&&...) -> std::unique_ptr<IConnectionMonitor> {
    auto made = std::make_unique<SlowStartingMonitor>();
    monitor = made.get();
    return made;
  }};
};

TEST_F(ShutDownTest, AfterShutDownEveryBlockingRequestReturnsAtOnceAndReachesNoProcedure) {
  auto facade = MakeFacade();
  facade->ShutDown();
  // The active bridge streams, so that stopping the stream would have something to wait for.
  facade->OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_START_SEARCHING, PairedBridge(true)));
  ASSERT_TRUE(facade->IsBridgeStreaming());

  struct Case {
    const char* what;
    std::function<void(HueStream&)> call;
  };
  const Case kCases[] = {
      {"ConnectBridge", [](HueStream& f) { f.ConnectBridge(); }},
      {"ConnectBridgeBackground", [](HueStream& f) { f.ConnectBridgeBackground(); }},
      {"ConnectBridgeManualIp", [](HueStream& f) { f.ConnectBridgeManualIp("127.0.0.2"); }},
      {"SetManualBridge", [](HueStream& f) { f.SetManualBridge(PairedBridge()); }},
      {"ConnectNewBridge", [](HueStream& f) { f.ConnectNewBridge(); }},
      {"SelectGroup by id", [](HueStream& f) { f.SelectGroup("7"); }},
      {"SelectGroup by group", [](HueStream& f) { f.SelectGroup(f.GetActiveBridge()->GetSelectedGroup()); }},
      {"StartStream", [](HueStream& f) { f.StartStream(); }},
      {"StopStream", [](HueStream& f) { f.StopStream(); }},
      {"ResetBridge", [](HueStream& f) { f.ResetBridge(); }},
      {"ResetAll", [](HueStream& f) { f.ResetAll(); }},
      {"LoadBridgeInfo", [](HueStream& f) { f.LoadBridgeInfo(); }},
      {"Abort", [](HueStream& f) { f.Abort(); }},
      {"ShutDown again", [](HueStream& f) { f.ShutDown(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(ReturnsPromptly([&] { c.call(*facade); })) << "blocked after the shut-down";
    EXPECT_EQ(flow->requests(), 0) << "a request reached the procedure";
  }
}

TEST_F(ShutDownTest, ShutDownReleasesAHostThreadInARequestAndNoMessageStartsTheMonitorAgain) {
  finishAtOnce = true;
  // A shut-down that overtakes a start of the monitor is a narrow race: each round meets it now
  // and then, and ten rounds nearly always.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto facade = MakeFacade();
    // A host thread connects again and again, and the monitor's findings keep coming: the end of
    // each procedure and each finding start the monitor.
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    auto host = std::async(std::launch::async, [&] {
      while (!stop) {
        facade->ConnectBridgeBackground();
        ++connections;
      }
    });
    // Findings are fed one or two ahead of the dispatcher, which so is always busy with one.
    std::atomic<int> handled{0};
    facade->RegisterFeedbackCallback([&handled](const FeedbackMessage& message) {
      if (message.GetRequestType() == Message::REQUEST_TYPE_INTERNAL) ++handled;
    });
    auto findings = std::async(std::launch::async, [&] {
      for (int posted = 0; !stop;) {
        if (posted - handled < 2) {
          flow->OnMonitorMessage(Message(Message::REQUEST_TYPE_INTERNAL, Message::ID_LIGHTS_UPDATED, PairedBridge()));
          ++posted;
        } else {
          std::this_thread::sleep_for(100us);
        }
      }
    });
    for (int i = 0; i < 2000 && connections < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GE(connections, 3);
    const std::vector<int> before = monitor->Calls();
    EXPECT_NE(std::count(before.begin(), before.end(), 15000), 0) << "no procedure started the monitor";

    facade->ShutDown();
    EXPECT_TRUE(MonitorStopped());
    const std::size_t callsAtShutDown = monitor->Calls().size();
    stop = true;
    findings.wait();
    if (host.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the host thread is still blocked";
      flow->Emit(Message::ID_USERPROCEDURE_FINISHED);
    }

    // Late messages of every way in: the end of a procedure, a monitor finding, and both through
    // the connect front.
    auto paired = PairedBridge(true);
    facade->OnFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED, paired));
    facade->OnFeedbackMessage(Message(Message::REQUEST_TYPE_INTERNAL, Message::ID_BRIDGE_CONNECTED, paired));
    flow->EmitFeedbackMessage(Message(Message::REQUEST_TYPE_CONNECT, Message::ID_USERPROCEDURE_FINISHED, paired));
    flow->EmitFeedbackMessage(Message(Message::REQUEST_TYPE_INTERNAL, Message::ID_LIGHTS_UPDATED, paired));
    const std::vector<int> calls = monitor->Calls();
    for (std::size_t i = callsAtShutDown; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i], 0) << "the monitor was started after the shut-down";
    }
    EXPECT_TRUE(MonitorStopped());
  }
}

}  // namespace
}  // namespace huestream

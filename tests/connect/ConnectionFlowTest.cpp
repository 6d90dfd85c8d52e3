#include "client/connect/ConnectionFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "client/connect/Connect.h"
#include "client/storage/BridgeFileStorageAccessor.h"
#include "platform/File.h"
#include "tests/common/TestEnvironment.h"
#include "tests/connect/FakeNetwork.h"

namespace huestream {
namespace {

using testing::FakeBridge;
using testing::FakeFactory;
using testing::FakeNetwork;
using testing::FakeStream;
using Id = FeedbackMessage::Id;

constexpr const char* kKey = "0123456789ABCDEF0123456789ABCDEF";

// A stored bridge as the bridge file holds it.
struct Stored {
  std::string id;
  std::string address;
  std::string user;  // empty: not paired yet
  std::string selectedGroup;
  std::string modelId = "BSB002";
  std::string certificate;  // the pinned one, in PEM
};

class FlowFixture {
 public:
  FlowFixture()
      : folder_(std::filesystem::temp_directory_path() /
                ("kvflow-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))),
        settings_(std::make_shared<BridgeSettings>()),
        appSettings_(std::make_shared<AppSettings>()),
        dispatcher_(std::make_shared<MessageDispatcher>()),
        stream_(std::make_shared<FakeStream>()) {
    std::filesystem::create_directories(folder_);
    file_ = (folder_ / "bridge.json").string();
    storage_ = std::make_shared<BridgeFileStorageAccessor>(file_, appSettings_, settings_);
  }
  ~FlowFixture() {
    if (connect_) connect_->Abort();
    dispatcher_->Stop();
    connect_.reset();
    flow_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void Store(const std::vector<Stored>& bridges) {
    auto data = std::make_shared<HueStreamData>(settings_);
    data->Clear();
    for (const auto& s : bridges) {
      auto bridge = std::make_shared<Bridge>(s.id, s.address, true, settings_);
      bridge->SetModelId(s.modelId);
      bridge->SetApiversion("1.24.0");
      bridge->SetCertificate(s.certificate);
      if (!s.user.empty()) {
        bridge->SetUser(s.user);
        bridge->SetClientKey(kKey);
        bridge->SetIsAuthorized(true);
      }
      if (!s.selectedGroup.empty()) {
        auto groups = std::make_shared<GroupList>();
        auto group = std::make_shared<Group>();
        group->SetId(s.selectedGroup);
        groups->push_back(group);
        bridge->SetGroups(groups);
        bridge->SelectGroup(s.selectedGroup);
      }
      data->SetActiveBridge(bridge);
    }
    storage_->Save(data, [](OperationResult result) { ASSERT_EQ(result, OPERATION_SUCCESS); });
  }

  std::shared_ptr<HueStreamData> LoadFile() {
    std::shared_ptr<HueStreamData> loaded;
    storage_->Load([&](OperationResult, std::shared_ptr<HueStreamData> data) { loaded = data; });
    return loaded;
  }

  // The flow's bridge file goes through `storage` (made over the real one) from the first request on.
  void WrapStorage(
      std::function<std::shared_ptr<IBridgeStorageAccessor>(std::shared_ptr<IBridgeStorageAccessor>)> wrap) {
    flowStorage_ = wrap(storage_);
  }

  Connect& Front() {
    if (!connect_) {
      auto storage = flowStorage_ ? flowStorage_ : std::shared_ptr<IBridgeStorageAccessor>(storage_);
      auto factory = std::make_shared<FakeFactory>(&network, dispatcher_, storage, settings_);
      flow_ = std::make_shared<ConnectionFlow>(factory, stream_, settings_, appSettings_, storage);
      connect_ = std::make_unique<Connect>(flow_);
      connect_->SetFeedbackMessageCallback([this](const FeedbackMessage& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
      });
      dispatcher_->Start(false);
    }
    return *connect_;
  }

  std::vector<int> Ids(bool withChanges = true) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> ids;
    for (const auto& m : messages_) {
      const bool change = m.GetId() >= FeedbackMessage::ID_BRIDGE_CONNECTED &&
                          m.GetId() <= FeedbackMessage::ID_GROUP_LIGHTSTATE_UPDATED;
      if (withChanges || !change) ids.push_back(m.GetId());
    }
    return ids;
  }
  // Waits at most `limit` for `done`; true when it came.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool Saw(int id) {
    const auto ids = Ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // The file's bytes; empty when there is none.
  std::string FileBytes() const { return platform::ReadFileContent(file_).value_or(""); }
  void WriteFile(const std::string& bytes) { ASSERT_TRUE(platform::ReplaceFileContent(file_, bytes)); }

  std::vector<FeedbackMessage> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  void ClearMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

  FakeNetwork network;
  std::shared_ptr<AppSettings> appSettings() { return appSettings_; }
  std::shared_ptr<FakeStream> stream() { return stream_; }
  std::string file() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string file_;
  std::shared_ptr<BridgeSettings> settings_;
  std::shared_ptr<AppSettings> appSettings_;
  std::shared_ptr<MessageDispatcher> dispatcher_;
  std::shared_ptr<FakeStream> stream_;
  std::shared_ptr<BridgeFileStorageAccessor> storage_;
  std::shared_ptr<IBridgeStorageAccessor> flowStorage_;
  std::shared_ptr<ConnectionFlow> flow_;
  std::unique_ptr<Connect> connect_;
  std::mutex mutex_;
  std::vector<FeedbackMessage> messages_;
};

FakeBridge NetworkBridge(const std::string& id, const std::string& address, std::vector<std::string> groups = {"1"}) {
  FakeBridge bridge;
  bridge.id = id;
  bridge.address = address;
  bridge.groupIds = std::move(groups);
  return bridge;
}

// BRIDGE1 stored as paired with user1 and group 1, and on the network knowing that user.
FakeBridge& StorePairedBridge(FlowFixture& f, std::vector<std::string> groups = {"1"}) {
  f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1"}});
  FakeBridge bridge = NetworkBridge("BRIDGE1", "10.0.0.2", std::move(groups));
  bridge.users["user1"] = kKey;
  return f.network.Add(bridge);
}

// The background connection's sequences: every message id in order, without the change ids.
TEST(ConnectionFlowTest, BackgroundConnectionFollowsTheDocumentedSequences) {
  struct Case {
    const char* name;
    std::vector<Stored> stored;
    std::vector<FakeBridge> network;
    std::vector<int> ids;
    ConnectResult result;
    bool switchOffRefused = false;  // the stream's switch-offs are answered with an error (901, garbage)
  };
  FakeBridge paired = NetworkBridge("BRIDGE1", "10.0.0.2");
  paired.users["user1"] = kKey;
  FakeBridge pairedTwoGroups = NetworkBridge("BRIDGE1", "10.0.0.2", {"1", "2"});
  pairedTwoGroups.users["user1"] = kKey;
  FakeBridge moved = paired;
  moved.address = "10.0.0.9";
  FakeBridge silent = paired;
  silent.answers = false;
  FakeBridge forgot = NetworkBridge("BRIDGE1", "10.0.0.2");
  FakeBridge pressing = NetworkBridge("BRIDGE1", "10.0.0.2");
  pressing.pressAfterAttempts = 0;
  FakeBridge other = NetworkBridge("OTHER", "10.0.0.7");
  // The group streams for our user at the bridge, a session that this client does not hold.
  FakeBridge leftover = paired;
  leftover.streamingUser = "user1";

  const std::vector<Case> cases = {
      {"paired bridge that answers",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {paired},
       {0, 1, 3, 12, 13, 14, 16, 18, 19, 21, 22, 34, 38, 40, 42, 44, 43, 37},
       ConnectResult::Streaming},
      {"several groups and none selected",
       {{"BRIDGE1", "10.0.0.2", "user1", ""}},
       {pairedTwoGroups},
       {0, 1, 3, 12, 13, 14, 17, 33, 30, 18, 19, 37},
       ConnectResult::ActionRequired},
      {"unpaired bridge that answers and whose button is pressed",
       {{"BRIDGE1", "10.0.0.2", "", ""}},
       {pressing},
       {0, 1, 3, 12, 13, 8, 9, 10, 14, 16, 18, 19, 21, 22, 34, 37},
       ConnectResult::Streaming},
      {"unpaired bridge that does not answer",
       {{"BRIDGE1", "10.0.0.2", "", ""}},
       {},
       {0, 1, 3, 12, 15, 33, 25, 18, 19, 37},
       ConnectResult::ActionRequired},
      {"unpaired bridge without a valid model that does not answer",
       {{"BRIDGE1", "10.0.0.2", "", "", ""}},
       {},
       {0, 1, 3, 12, 15, 33, 26, 18, 19, 37},
       ConnectResult::NoBridgeFound},
      {"paired bridge found again at another address",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {moved},
       {0, 1, 3, 12, 15, 4, 7, 14, 16, 18, 19, 21, 22, 34, 37},
       ConnectResult::Streaming},
      {"paired bridge not found",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {silent},
       {0, 1, 3, 12, 15, 4, 5, 31, 37},
       ConnectResult::NoBridgeFound},
      {"paired bridge gone, another one found",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {other},
       {0, 1, 3, 12, 15, 4, 7, 32, 37},
       ConnectResult::BridgeFound},
      {"paired bridge that forgot the user",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {forgot},
       {0, 1, 3, 12, 13, 14, 15, 32, 37},
       ConnectResult::BridgeFound},
      {"no stored bridge", {}, {}, {0, 1, 2, 4, 5, 31, 37}, ConnectResult::NoBridgeFound},
      {"no stored bridge, one found", {}, {other}, {0, 1, 2, 4, 7, 32, 37}, ConnectResult::BridgeFound},
      {"leftover session, switched off first",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {leftover},
       {0, 1, 3, 12, 13, 14, 16, 18, 19, 21, 22, 34, 37},
       ConnectResult::Streaming},
      // No stream runs: the bridge's word that the group streams for us is no success, the group is taken.
      {"leftover session whose switch-off the bridge refuses",
       {{"BRIDGE1", "10.0.0.2", "user1", "1"}},
       {leftover},
       {0, 1, 3, 12, 13, 14, 16, 18, 19, 21, 23, 33, 29, 37},
       ConnectResult::ActionRequired,
       true},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowFixture f;
    if (!c.stored.empty()) f.Store(c.stored);
    for (const auto& b : c.network) f.network.Add(b);
    f.stream()->switchOffRefused = c.switchOffRefused;
    f.Front().ConnectBridgeBackground();
    f.Front().WaitUntilFinished();
    const bool withChanges = std::string(c.name) == "paired bridge that answers";
    EXPECT_EQ(f.Ids(withChanges), c.ids);
    EXPECT_EQ(f.Front().GetConnectResult(), c.result);
    for (const auto& m : f.Messages()) {
      EXPECT_EQ(m.GetRequestType(), FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND);
      EXPECT_NE(m.GetBridge(), nullptr);
    }
    EXPECT_EQ(f.network.bruteForceSearches, 0);  // the background connection never scans
  }
}

TEST(ConnectionFlowTest, APlainConnectRepeatsAFruitlessSearchWithTheScan) {
  FlowFixture f;
  f.Front().ConnectBridge();
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 1, 2, 4, 5, 4, 5, 33, 24, 18, 19, 37}));
  EXPECT_EQ(f.network.searches, 2);
  EXPECT_EQ(f.network.bruteForceSearches, 1);
}

TEST(ConnectionFlowTest, AConnectAfterABackgroundFindPairsTheKeptBridges) {
  FlowFixture f;
  FakeBridge found = NetworkBridge("BRIDGE1", "10.0.0.2");
  found.pressAfterAttempts = 0;
  f.network.Add(found);
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  ASSERT_EQ(f.Front().GetConnectResult(), ConnectResult::BridgeFound);
  f.ClearMessages();

  f.Front().ConnectBridge();
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 8, 9, 10, 14, 16, 18, 19, 21, 22, 34, 37}));
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
  // The pairing reached the file.
  auto stored = f.LoadFile()->GetActiveBridge();
  EXPECT_EQ(stored->GetId(), "BRIDGE1");
  EXPECT_TRUE(stored->IsValid());
}

TEST(ConnectionFlowTest, PairingAsksAgainEverySecondUntilTheButtonIsPressed) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "", ""}});
  FakeBridge bridge = NetworkBridge("BRIDGE1", "10.0.0.2");
  bridge.pressAfterAttempts = 2;
  auto& fake = f.network.Add(bridge);
  const auto start = std::chrono::steady_clock::now();
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(fake.authenticateAttempts, 3);
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
  // The push-link message came once, not per attempt.
  auto ids = f.Ids(false);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 9), 1);
}

TEST(ConnectionFlowTest, ABridgeThatGoesQuietWhilePairingIsDroppedAtItsFourthFailure) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "", ""}});
  FakeBridge bridge = NetworkBridge("BRIDGE1", "10.0.0.2");
  bridge.answersPairing = false;
  auto& fake = f.network.Add(bridge);
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  EXPECT_EQ(fake.authenticateAttempts, 4);
  // Given up, the procedure searches; the background connection keeps what it found.
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 1, 3, 12, 13, 8, 9, 11, 4, 7, 32, 37}));
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::BridgeFound);
}

TEST(ConnectionFlowTest, ANewBridgeIsPairedAfreshEvenWhenItIsStoredAndIsReachedOverHttps) {
  FlowFixture f;
  FakeBridge& bridge = StorePairedBridge(f);
  bridge.pressAfterAttempts = 0;
  f.Front().ConnectNewBridge();
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 1, 3, 4, 7, 8, 9, 10, 14, 16, 18, 19, 21, 22, 34, 37}));
  auto stored = f.LoadFile()->GetActiveBridge();
  EXPECT_EQ(stored->GetId(), "BRIDGE1");
  EXPECT_EQ(stored->GetUser(), "user2");
  EXPECT_TRUE(stored->GetIsUsingSsl());  // its API version supports HTTPS
}

TEST(ConnectionFlowTest, AMonitorMessageWhileIdleStopsTheStreamAndReachesTheFrontAlone) {
  FlowFixture f;
  StorePairedBridge(f);
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  ASSERT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
  auto seen = f.Messages().back().GetBridge()->Clone();
  seen->GetSelectedGroup()->SetActive(false);
  seen->GetSelectedGroup()->SetOwner("");
  const int stopsBefore = f.stream()->stops;
  f.ClearMessages();

  f.Front().OnMonitorMessage(
      FeedbackMessage(FeedbackMessage::REQUEST_TYPE_INTERNAL, FeedbackMessage::ID_STREAMING_DISCONNECTED, seen));
  for (int i = 0; i < 400 && f.Ids().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(f.Ids(), std::vector<int>{41});
  EXPECT_EQ(f.Messages()[0].GetRequestType(), FeedbackMessage::REQUEST_TYPE_INTERNAL);
  EXPECT_EQ(f.stream()->stops, stopsBefore + 1);
  EXPECT_TRUE(f.Front().IsFinished());
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::ReadyToStart);

  // Nothing was left running: the next procedure starts right after it.
  f.Front().LoadBridgeInfo();
  f.Front().WaitUntilFinished();
  const auto ids = f.Ids();
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[0], 41);
  EXPECT_EQ(ids[1], 0);
}

TEST(ConnectionFlowTest, ARequestWhileAnotherRunsIsDroppedSilently) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "", ""}});
  f.network.Add(NetworkBridge("BRIDGE1", "10.0.0.2"));  // never pressed: the first procedure waits
  f.Front().ConnectBridgeBackground();
  while (f.Ids().size() < 7) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  f.Front().LoadBridgeInfo();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto ids = f.Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 1);

  f.Front().Abort();
  f.Front().WaitUntilFinished();
  ids = f.Ids();
  EXPECT_EQ(std::vector<int>(ids.end() - 2, ids.end()), (std::vector<int>{35, 37}));
}

TEST(ConnectionFlowTest, StartStreamOnAClientThatNeverLoadedKeepsTheStoredPairings) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1"}, {"BRIDGE2", "10.0.0.3", "user1", "1"}});
  f.Front().StartStream(nullptr);
  f.Front().WaitUntilFinished();
  auto stored = f.LoadFile();
  auto valid = stored->GetValidBridges();
  ASSERT_EQ(valid->size(), 2u);
  EXPECT_EQ((*valid)[0]->GetId(), "BRIDGE2");
  EXPECT_EQ((*valid)[1]->GetId(), "BRIDGE1");
  // The stored active bridge is still the active one: the next client connects to it.
  EXPECT_EQ(stored->GetActiveBridge()->GetId(), "BRIDGE2");
}

TEST(ConnectionFlowTest, ResetOnAClientThatNeverLoadedForgetsOnlyTheActiveBridge) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1"}, {"BRIDGE2", "10.0.0.3", "user1", "1"}});
  f.Front().ResetBridge();
  f.Front().WaitUntilFinished();
  auto valid = f.LoadFile()->GetValidBridges();
  ASSERT_EQ(valid->size(), 1u);
  EXPECT_EQ((*valid)[0]->GetId(), "BRIDGE1");
  // Nothing streamed, so no change message follows the reset's own result.
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Uninitialized);
}

TEST(ConnectionFlowTest, ResetAllLeavesOneEmptyBridgeInTheFile) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1"}});
  f.Front().ResetAll();
  f.Front().WaitUntilFinished();
  auto loaded = f.LoadFile();
  EXPECT_TRUE(loaded->GetValidBridges()->empty());
  EXPECT_EQ(loaded->GetBridges()->size(), 1u);
}

TEST(ConnectionFlowTest, AbortWhenIdleSaysNothing) {
  FlowFixture f;
  f.Front().Abort();
  f.Front().WaitUntilFinished();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(f.Ids().empty());
  EXPECT_TRUE(f.Front().IsFinished());
}

TEST(ConnectionFlowTest, StopStreamAndSelectGroupOnAStreamingBridge) {
  FlowFixture f;
  StorePairedBridge(f, {"1", "2"});
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  ASSERT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);

  f.ClearMessages();
  f.Front().SelectGroup("2");
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 18, 19, 21, 22, 34, 37}));

  f.ClearMessages();
  f.Front().SelectGroup("no such group");
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(false), (std::vector<int>{0, 37}));

  f.ClearMessages();
  f.Front().StopStream(nullptr);
  f.Front().WaitUntilFinished();
  // Streaming stopped, and the selected group is no longer active: its list entry changed too.
  EXPECT_EQ(f.Ids(), (std::vector<int>{0, 41, 44, 37}));
  EXPECT_FALSE(f.stream()->streaming);
}

// The bridge refuses to switch streaming off (901, or an answer that is no JSON): the stream has ended here,
// so the result no longer says streaming, although the bridge still shows the group as ours.
TEST(ConnectionFlowTest, AStopThatTheBridgeRefusesEndsTheStreamingResult) {
  FlowFixture f;
  StorePairedBridge(f);
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  ASSERT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);

  f.ClearMessages();
  f.stream()->switchOffRefused = true;
  f.Front().StopStream(nullptr);
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Ids(), (std::vector<int>{0, 41, 37}));
  EXPECT_FALSE(f.stream()->streaming);
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::ActionRequired);
  EXPECT_EQ(f.Messages().back().GetBridge()->GetStatus(), BridgeStatus::Busy);
}

TEST(ConnectionFlowTest, AFailedStreamStartReportsTheReason) {
  FlowFixture f;
  f.stream()->startSucceeds = false;
  StorePairedBridge(f);
  f.Front().ConnectBridgeBackground();
  f.Front().WaitUntilFinished();
  auto ids = f.Ids(false);
  EXPECT_EQ(std::vector<int>(ids.end() - 5, ids.end()), (std::vector<int>{21, 23, 33, 46, 37}));
}

// Holds each save until the test lets it go, so that an abort can be queued before its result.
class HeldStorage : public IBridgeStorageAccessor {
 public:
  explicit HeldStorage(std::shared_ptr<IBridgeStorageAccessor> inner) : inner_(std::move(inner)) {}
  void Load(BridgesLoadCallback callback) override { inner_->Load(std::move(callback)); }
  void Save(std::shared_ptr<HueStreamData> data, BridgesSaveCallback callback) override {
    std::unique_lock<std::mutex> lock(mutex_);
    saving_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    released_ = false;
    saving_ = false;
    lock.unlock();
    inner_->Save(std::move(data), std::move(callback));
  }
  void WaitUntilSaving() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return saving_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<IBridgeStorageAccessor> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool saving_ = false;
  bool released_ = false;
};

TEST(ConnectionFlowTest, ASaveResultAfterAnAbortIsToldButStartsNoStream) {
  FlowFixture f;
  StorePairedBridge(f);
  std::shared_ptr<HeldStorage> held;
  f.WrapStorage([&](std::shared_ptr<IBridgeStorageAccessor> inner) {
    held = std::make_shared<HeldStorage>(std::move(inner));
    return held;
  });

  f.Front().ConnectBridgeBackground();
  held->WaitUntilSaving();
  f.Front().Abort();  // queued behind the save that is under way
  held->Release();
  f.Front().WaitUntilFinished();
  // The late save result arrives after the procedure ended.
  for (int i = 0; i < 100 && f.Ids(false).back() != 19; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto messages = f.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().GetId(), FeedbackMessage::ID_FINISH_SAVING_SAVED);
  EXPECT_EQ(messages.back().GetRequestType(), FeedbackMessage::REQUEST_TYPE_INTERNAL);
  auto ids = f.Ids(false);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 21), 0) << "the late save result started a stream";
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 37), 1);
  EXPECT_FALSE(f.stream()->streaming);

  // A later procedure is not ended by anything left over.
  f.ClearMessages();
  f.Front().ConnectBridgeBackground();
  held->WaitUntilSaving();
  held->Release();
  f.Front().WaitUntilFinished();
  EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
}

// A bridge that the search keeps finding but that cannot be read or paired (its certificate
// changed, its HTTPS port is dead while plain HTTP answers, it ignores pairing): each procedure
// searches once and then ends, without saving. Before, each of these searched again for ever.
TEST(ConnectionFlowTest, AProcedureSearchesOnceAndEndsWhenTheFoundBridgeStillFails) {
  struct Case {
    const char* name;
    bool storedPairedBridge;
    FakeBridge bridge;
    std::function<void(Connect&)> request;
    std::vector<int> ids;
    ConnectResult result;
  };
  FakeBridge unreadable = NetworkBridge("BRIDGE1", "10.0.0.2");
  unreadable.users["user1"] = kKey;
  unreadable.answersConfig = false;
  FakeBridge ignoresPairing = NetworkBridge("BRIDGE1", "10.0.0.2");
  ignoresPairing.answersPairing = false;
  FakeBridge invalidModel = ignoresPairing;
  invalidModel.modelId = "BSB001";

  const std::vector<Case> cases = {
      {"background connection, stored bridge found again but not read",
       true,
       unreadable,
       [](Connect& c) { c.ConnectBridgeBackground(); },
       {0, 1, 3, 12, 15, 4, 7, 14, 15, 31, 37},
       ConnectResult::NoBridgeFound},
      {"plain connect, stored bridge found again but not read",
       true,
       unreadable,
       [](Connect& c) { c.ConnectBridge(); },
       {0, 1, 3, 12, 15, 4, 7, 14, 15, 33, 25, 37},
       ConnectResult::ActionRequired},
      {"plain connect, found bridge drops out of pairing",
       false,
       ignoresPairing,
       [](Connect& c) { c.ConnectBridge(); },
       {0, 1, 2, 4, 7, 8, 9, 11, 33, 24, 37},
       ConnectResult::NoBridgeFound},
      {"bridge address with an invalid model, dropped from pairing",
       false,
       invalidModel,
       [](Connect& c) { c.ConnectBridgeManualIp("10.0.0.2"); },
       {0, 1, 2, 12, 13, 4, 6, 8, 9, 11, 33, 26, 37},
       ConnectResult::NoBridgeFound},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowFixture f;
    if (c.storedPairedBridge) {
      f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1", "BSB002",
                "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"}});
    }
    f.network.Add(c.bridge);
    const std::string before = f.FileBytes();
    c.request(f.Front());
    // Ends, or shows the loop by searching a second time.
    FlowFixture::WaitFor([&] { return f.Front().IsFinished() || f.network.searches > 1; });
    EXPECT_EQ(f.Ids(false), c.ids);
    EXPECT_EQ(f.Front().GetConnectResult(), c.result);
    EXPECT_EQ(f.network.searches, 1);
    EXPECT_EQ(f.network.bruteForceSearches, 0);
    EXPECT_TRUE(f.Front().IsFinished());
    // Nothing was saved: the stored pairing and pinned certificate stay as they were.
    EXPECT_EQ(f.FileBytes(), before);
  }
}

// A paired bridge moved, and the search finds it beside devices that claim its id and answer first, none of
// which can be read with the pinned certificate. Each is read once, in turn, until the bridge is; one search,
// and no more candidates read than the bound, even when the bridge comes after them.
TEST(ConnectionFlowTest, AMovedBridgeIsFoundBehindDevicesThatClaimItsIdWithinTheBound) {
  constexpr size_t kBound = ConnectionFlow::kMaxKnownBridgeCandidates;
  for (const size_t claimants : {size_t{1}, kBound - 1, kBound}) {
    SCOPED_TRACE(claimants);
    FlowFixture f;
    f.Store({{"BRIDGE1", "10.0.0.2", "user1", "1", "BSB002",
              "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"}});
    const std::string before = f.FileBytes();
    for (size_t i = 0; i < claimants; ++i) {
      FakeBridge claimant = NetworkBridge("BRIDGE1", "10.0.1." + std::to_string(i + 1));
      claimant.answersFullConfig = false;  // its certificate is not the pinned one
      f.network.Add(claimant);
    }
    FakeBridge moved = NetworkBridge("BRIDGE1", "10.0.0.9");
    moved.users["user1"] = kKey;
    const FakeBridge& bridge = f.network.Add(moved);
    f.Front().ConnectBridge();
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Front().IsFinished() || f.network.searches > 1; }));
    EXPECT_EQ(f.network.searches, 1);
    EXPECT_EQ(f.network.bruteForceSearches, 0);
    for (size_t i = 0; i < claimants; ++i) {
      EXPECT_EQ(f.network.bridges()[i]->fullConfigReads, 1) << "claimant " << i;
    }
    if (claimants < kBound) {
      EXPECT_EQ(bridge.fullConfigReads, 1);
      EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
      const auto stored = f.LoadFile()->GetActiveBridge();
      EXPECT_EQ(stored->GetIpAddress(), "10.0.0.9");
      EXPECT_EQ(stored->GetUser(), "user1");
      EXPECT_EQ(stored->GetCertificate(), "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    } else {
      EXPECT_EQ(bridge.fullConfigReads, 0) << "read beyond the bound";
      EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::ActionRequired);
      EXPECT_EQ(f.FileBytes(), before);
    }
  }
}

// A bridge pairs, and then its configuration cannot be read. However the procedure ends, the user
// that the bridge just made for it is in the file: without it the next connection would have to
// pair again, and the bridge keeps a user that nobody knows.
TEST(ConnectionFlowTest, AProcedureThatPairedABridgeSavesThePairingHoweverItEnds) {
  struct Case {
    const char* name;
    bool storedUnpairedBridge;
    bool discoverable;
    bool answersSmallConfig;
    std::function<void(Connect&)> request;
    std::vector<int> ids;
    ConnectResult result;
    int searches = 1;
    int lateAnswers = 0;
    std::function<void(FlowFixture&)> meanwhile;  // while the procedure runs
  };
  // The small configuration and the pairing are answered, the read after the pairing is not before the
  // abort (a release of the client aborts so).
  auto abortWhileReading = [](FlowFixture& f) {
    for (int answer = 0; answer < 2; ++answer) {
      ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
      f.network.Release("10.0.0.2");
    }
    ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
    f.Front().Abort();
  };
  const std::vector<Case> cases = {
      {"new bridge, found again by the search",
       false,
       true,
       false,
       [](Connect& c) { c.ConnectNewBridge(); },
       {0, 1, 2, 4, 7, 8, 9, 10, 14, 15, 33, 25, 18, 19, 37},
       ConnectResult::ActionRequired},
      {"background connection, found again by the search",
       true,
       true,
       true,
       [](Connect& c) { c.ConnectBridgeBackground(); },
       {0, 1, 3, 12, 13, 8, 9, 10, 14, 15, 4, 7, 14, 15, 31, 18, 19, 37},
       ConnectResult::NoBridgeFound},
      {"background connection, not found by the search",
       true,
       false,
       true,
       [](Connect& c) { c.ConnectBridgeBackground(); },
       {0, 1, 3, 12, 13, 8, 9, 10, 14, 15, 4, 5, 31, 18, 19, 37},
       ConnectResult::NoBridgeFound},
      {"plain connect, found again by the search",
       true,
       true,
       true,
       [](Connect& c) { c.ConnectBridge(); },
       {0, 1, 3, 12, 13, 8, 9, 10, 14, 15, 4, 7, 14, 15, 33, 25, 18, 19, 37},
       ConnectResult::ActionRequired},
      {"background connection, aborted while reading the paired bridge",
       true,
       true,
       true,
       [](Connect& c) { c.ConnectBridgeBackground(); },
       {0, 1, 3, 12, 13, 8, 9, 10, 14, 35, 18, 19, 37},
       ConnectResult::Uninitialized,
       0,
       3,
       abortWhileReading},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowFixture f;
    if (c.storedUnpairedBridge) f.Store({{"BRIDGE1", "10.0.0.2", "", ""}});
    FakeBridge bridge = NetworkBridge("BRIDGE1", "10.0.0.2");
    bridge.pressAfterAttempts = 0;
    bridge.discoverable = c.discoverable;
    bridge.answersConfig = c.answersSmallConfig;
    bridge.answersFullConfig = false;
    bridge.lateAnswers = c.lateAnswers;
    f.network.Add(bridge);
    c.request(f.Front());
    if (c.meanwhile) c.meanwhile(f);
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Front().IsFinished(); }));
    EXPECT_EQ(f.Ids(false), c.ids);
    EXPECT_EQ(f.Front().GetConnectResult(), c.result);
    EXPECT_EQ(f.network.searches, c.searches);

    auto stored = f.LoadFile()->GetActiveBridge();
    EXPECT_EQ(stored->GetId(), "BRIDGE1");
    EXPECT_EQ(stored->GetUser(), "user1");
    EXPECT_EQ(stored->GetClientKey(), kKey);
    EXPECT_TRUE(stored->GetIsAuthorized());
  }
}

// The abort ends the pairing: a retry that was planned before it asks nothing of the bridge.
TEST(ConnectionFlowTest, AnAbortedPairingSendsNoRetry) {
  FlowFixture f;
  f.Store({{"BRIDGE1", "10.0.0.2", "", ""}});
  FakeBridge bridge = NetworkBridge("BRIDGE1", "10.0.0.2");
  bridge.lateAnswers = 2;  // the small configuration read, then the first pairing answer ("not yet")
  FakeBridge& fake = f.network.Add(bridge);
  f.Front().ConnectBridgeBackground();
  ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
  f.network.Release("10.0.0.2");
  ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
  // The answer is queued before the abort, so the retry is planned before the abort comes.
  f.network.Release("10.0.0.2");
  f.Front().Abort();
  ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Saw(35) && f.Front().IsFinished(); }));

  // The retry would come a second after the answer.
  const bool retried = FlowFixture::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(f.network.mutex());
        return fake.authenticateAttempts > 1;
      },
      std::chrono::seconds(3));
  EXPECT_FALSE(retried) << "the aborted procedure's retry reached the bridge";
}

// The first bridge file that the README gives: an address and an id, nothing else.
constexpr const char* kReadmeFirstFile =
    R"({"type": "huestream.HueStreamData", "Version": 0,
 "Bridges": [{"type": "huestream.Bridge", "Id": "001788FFFE123456", "IpAddress": "192.168.1.20", "ClientKey": ""}]})";

TEST(ConnectionFlowTest, AClientThatNeverLoadedKeepsABridgeThatIsNotPairedYet) {
  {
    SCOPED_TRACE("stream start");
    FlowFixture f;
    f.WriteFile(kReadmeFirstFile);
    f.Front().StartStream(nullptr);
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Front().IsFinished(); }));
    auto active = f.LoadFile()->GetActiveBridge();
    EXPECT_EQ(active->GetId(), "001788FFFE123456");
    EXPECT_EQ(active->GetIpAddress(), "192.168.1.20");
  }
  {
    // The reset forgets the stored active bridge and keeps the README's bridge before it.
    SCOPED_TRACE("reset");
    FlowFixture f;
    f.WriteFile(R"({"type": "huestream.HueStreamData", "Version": 0, "Bridges": [
 {"type": "huestream.Bridge", "Id": "001788FFFE123456", "IpAddress": "192.168.1.20", "ClientKey": ""},
 {"type": "huestream.Bridge", "Id": "001788FFFE654321", "IpAddress": "192.168.1.21", "ClientKey": ""}]})");
    f.Front().ResetBridge();
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Front().IsFinished(); }));
    std::vector<std::string> ids;
    auto loaded = f.LoadFile();
    for (const auto& bridge : *loaded->GetBridges()) {
      if (!bridge->IsEmpty()) ids.push_back(bridge->GetId() + "@" + bridge->GetIpAddress());
    }
    EXPECT_EQ(ids, std::vector<std::string>{"001788FFFE123456@192.168.1.20"});
  }
}

// An answer to an aborted procedure reaches the next one, which is in the state that the answer
// expects. It must change nothing: the bridge at 10.0.0.7, which the file does not name, never
// becomes the active bridge, is never paired and is never saved.
TEST(ConnectionFlowTest, AnswersToAnAbortedProcedureDoNotSteerTheNextOne) {
  const std::string late = "10.0.0.7";
  struct Case {
    const char* name;
    Stored stored;
    int storedPressAfterAttempts;
    int storedLateAnswers;
    FakeBridge other;
    std::function<void(FlowFixture&)> beforeAbort;
    std::function<void(FlowFixture&)> duringBackground;
    int otherAttempts;
  };
  FakeBridge other = NetworkBridge("OTHER", late);
  other.pressAfterAttempts = 0;
  other.lateAnswers = 1;
  FakeBridge otherLatePairing = other;
  otherLatePairing.lateAnswers = 2;
  FakeBridge otherRetrying = otherLatePairing;
  otherRetrying.pressAfterAttempts = 1;
  // Lets the other bridge's configuration reply go, then waits for its first pairing answer.
  auto pairingHeld = [&](FlowFixture& f) {
    ASSERT_TRUE(f.network.WaitForHeld(late));
    f.network.Release(late);
    ASSERT_TRUE(f.network.WaitForHeld(late));
  };

  const std::vector<Case> cases = {
      {"late configuration reply",
       {"BRIDGE1", "10.0.0.2", "user1", "1"},
       -1,
       1,
       other,
       [&](FlowFixture& f) { ASSERT_TRUE(f.network.WaitForHeld(late)); },
       [&](FlowFixture& f) {
         // The stored bridge's own reply waits too, so the late one comes while the background
         // connection is reading a configuration.
         ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
         f.network.Release(late);
         f.network.Release("10.0.0.2");
       },
       0},
      {"late push-link answer",
       {"BRIDGE1", "10.0.0.2", "", ""},
       1,
       0,
       otherLatePairing,
       pairingHeld,
       [&](FlowFixture& f) {
         // The background connection is pairing with the stored bridge when the answer comes.
         ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Saw(9); }));
         f.network.Release(late);
       },
       1},
      {"push-link retry planned before the abort",
       {"BRIDGE1", "10.0.0.2", "", ""},
       1,
       2,
       otherRetrying,
       [&](FlowFixture& f) {
         // Answered "not yet" before the abort, so a retry is planned for a second later.
         pairingHeld(f);
         f.network.Release(late);
       },
       [&](FlowFixture& f) {
         // The stored bridge's first pairing answer is slow, and the planned retry comes due
         // while the background connection waits for it.
         ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
         f.network.Release("10.0.0.2");
         ASSERT_TRUE(f.network.WaitForHeld("10.0.0.2"));
         FlowFixture::WaitFor(
             [&] {
               std::lock_guard<std::mutex> lock(f.network.mutex());
               return f.network.At(late)->authenticateAttempts > 1;
             },
             std::chrono::seconds(2));
         f.network.Release("10.0.0.2");
       },
       1},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowFixture f;
    f.Store({c.stored});
    FakeBridge stored = NetworkBridge(c.stored.id, c.stored.address);
    if (!c.stored.user.empty()) stored.users[c.stored.user] = kKey;
    stored.pressAfterAttempts = c.storedPressAfterAttempts;
    stored.lateAnswers = c.storedLateAnswers;
    f.network.Add(stored);
    FakeBridge& otherBridge = f.network.Add(c.other);

    f.Front().ConnectBridgeManualIp(late);
    c.beforeAbort(f);
    f.Front().Abort();
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Saw(35) && f.Front().IsFinished(); }));
    f.ClearMessages();

    f.Front().ConnectBridgeBackground();
    c.duringBackground(f);
    ASSERT_TRUE(FlowFixture::WaitFor([&] { return f.Front().IsFinished(); }));

    EXPECT_EQ(f.Front().GetConnectResult(), ConnectResult::Streaming);
    std::vector<int> naming;  // the messages that carry the other bridge
    for (const auto& m : f.Messages()) {
      bool names = m.GetBridge()->GetIpAddress() == late;
      for (const auto& listed : *m.GetBridgeList()) names = names || listed->GetIpAddress() == late;
      if (names) naming.push_back(m.GetId());
    }
    EXPECT_EQ(naming, std::vector<int>{});
    {
      std::lock_guard<std::mutex> lock(f.network.mutex());
      EXPECT_EQ(otherBridge.authenticateAttempts, c.otherAttempts);
    }
    auto saved = f.LoadFile();
    for (const auto& bridge : *saved->GetBridges()) EXPECT_NE(bridge->GetIpAddress(), late);
    EXPECT_EQ(saved->GetActiveBridge()->GetId(), "BRIDGE1");
  }
}

}  // namespace
}  // namespace huestream

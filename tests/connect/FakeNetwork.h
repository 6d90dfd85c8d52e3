#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/connect/IConnectionFlowFactory.h"
#include "client/connect/MessageDispatcher.h"
#include "client/model/Bridge.h"
#include "client/stream/IStream.h"

namespace huestream::testing {

// Bridges on an imagined network, answering the connection procedure's workers: what the
// configuration retrievers, the authenticator and the searcher find. The real workers, which
// speak HTTP, are tested against the simulated bridge; this lets the flow's sequences be tested
// exactly and fast.
struct FakeBridge {
  std::string id;
  std::string address;
  std::string modelId = "BSB002";
  std::string apiVersion = "1.24.0";
  bool answers = true;
  bool discoverable = true;
  bool answersPairing = true;     // false: pairing requests go unanswered, as from a bridge gone quiet
  int pressAfterAttempts = -1;    // the button is pressed before this attempt (0 = at once); -1 never
  bool answersConfig = true;      // false: configuration reads go unanswered, while the search still finds the bridge
  bool answersFullConfig = true;  // false: only the reads with a user go unanswered (its HTTPS port is dead)
  int lateAnswers = 0;            // so many of its next answers (configuration reads, pairing) wait until released
  std::map<std::string, std::string> users;  // user -> client key
  std::vector<std::string> groupIds = {"1"};
  std::string streamingUser;  // not empty: the first group shows streaming for this user
  int authenticateAttempts = 0;
  int fullConfigReads = 0;  // reads with a user, answered or not
};

class FakeNetwork {
 public:
  FakeBridge& Add(FakeBridge bridge) {
    std::lock_guard<std::mutex> lock(mutex_);
    bridges_.push_back(std::make_unique<FakeBridge>(std::move(bridge)));
    return *bridges_.back();
  }
  FakeBridge* At(const std::string& address) {
    for (auto& b : bridges_) {
      if (b->address == address) return b.get();
    }
    return nullptr;
  }
  std::mutex& mutex() { return mutex_; }
  std::vector<std::unique_ptr<FakeBridge>>& bridges() { return bridges_; }
  std::atomic<int> searches{0};
  std::atomic<int> bruteForceSearches{0};

  // A late answer of the bridge at `address`, kept until Release.
  void Hold(const std::string& address, std::function<void()> answer) {
    std::lock_guard<std::mutex> lock(heldMutex_);
    held_.emplace_back(address, std::move(answer));
    heldChanged_.notify_all();
  }
  // Waits (a few seconds at most) until the bridge at `address` has an answer held.
  bool WaitForHeld(const std::string& address) {
    std::unique_lock<std::mutex> lock(heldMutex_);
    return heldChanged_.wait_for(lock, std::chrono::seconds(5), [&] { return FindHeld(address) != held_.end(); });
  }
  // Delivers the oldest held answer of the bridge at `address`, on the calling thread.
  void Release(const std::string& address) {
    std::function<void()> answer;
    {
      std::lock_guard<std::mutex> lock(heldMutex_);
      auto found = FindHeld(address);
      if (found == held_.end()) return;
      answer = std::move(found->second);
      held_.erase(found);
    }
    answer();
  }

 private:
  using Held = std::vector<std::pair<std::string, std::function<void()>>>;
  Held::iterator FindHeld(const std::string& address) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->first == address) return it;
    }
    return held_.end();
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<FakeBridge>> bridges_;
  std::mutex heldMutex_;
  std::condition_variable heldChanged_;
  Held held_;
};

class FakeRetriever : public IConfigRetriever {
 public:
  FakeRetriever(FakeNetwork* network, ConfigType type) : network_(network), type_(type) {}
  void Execute(std::shared_ptr<Bridge> bridge, ConfigRetrieverCallback callback) override {
    OperationResult result = OPERATION_FAILED;
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(network_->mutex());
      FakeBridge* fake = network_->At(bridge->GetIpAddress());
      late = fake && fake->lateAnswers > 0;
      if (late) --fake->lateAnswers;
      if (fake && type_ == ConfigType::Full) ++fake->fullConfigReads;
      if (!fake || !fake->answers || !fake->answersConfig || (type_ == ConfigType::Full && !fake->answersFullConfig)) {
        bridge->SetIsValidIp(false);
      } else if (type_ == ConfigType::Full && fake->users.count(bridge->GetUser()) == 0) {
        bridge->SetIsAuthorized(false);
        bridge->SetIsValidIp(true);
      } else {
        bridge->SetId(fake->id);
        bridge->SetModelId(fake->modelId);
        bridge->SetApiversion(fake->apiVersion);
        bridge->SetIsValidIp(true);
        if (type_ == ConfigType::Full) {
          auto groups = std::make_shared<GroupList>();
          for (const auto& id : fake->groupIds) {
            auto group = std::make_shared<Group>();
            group->SetId(id);
            group->AddLight("1", 0, 0, 0);
            group->AddLight("2", 0.5, 0.5, 0);
            if (!fake->streamingUser.empty() && groups->empty()) {
              group->SetActive(true);
              group->SetOwner(fake->streamingUser);
            }
            groups->push_back(group);
          }
          // A group list read anew keeps the selection when the group still exists.
          bridge->SetGroups(groups);
          bridge->SetMaxNoStreamingSessions(1);
        }
        result = OPERATION_SUCCESS;
      }
    }
    if (late) {
      network_->Hold(bridge->GetIpAddress(), [callback, result, bridge] { callback(result, bridge); });
    } else {
      callback(result, bridge);
    }
  }

 private:
  FakeNetwork* network_;
  ConfigType type_;
};

class FakeAuthenticator : public IBridgeAuthenticator {
 public:
  explicit FakeAuthenticator(FakeNetwork* network) : network_(network) {}
  void Authenticate(std::shared_ptr<Bridge> bridge, std::shared_ptr<AppSettings>,
                    std::function<void(std::shared_ptr<Bridge>)> callback) override {
    bool late = false;
    {
      std::lock_guard<std::mutex> lock(network_->mutex());
      FakeBridge* fake = network_->At(bridge->GetIpAddress());
      late = fake && fake->lateAnswers > 0;
      if (late) --fake->lateAnswers;
      const int attempt = fake ? fake->authenticateAttempts++ : 0;
      if (!fake || !fake->answers || !fake->answersPairing) {
        bridge->SetIsValidIp(false);
      } else {
        bridge->SetIsAuthorized(false);
        if (fake->pressAfterAttempts >= 0 && attempt >= fake->pressAfterAttempts) {
          const std::string user = "user" + std::to_string(fake->users.size() + 1);
          const std::string key = "0123456789ABCDEF0123456789ABCDEF";
          fake->users[user] = key;
          bridge->SetIsAuthorized(true);
          bridge->SetUser(user);
          bridge->SetClientKey(key);
        }
      }
    }
    if (late) {
      network_->Hold(bridge->GetIpAddress(), [callback, bridge] { callback(bridge); });
    } else {
      callback(bridge);
    }
  }

 private:
  FakeNetwork* network_;
};

class FakeSearcher : public IBridgeSearcher {
 public:
  FakeSearcher(FakeNetwork* network, std::shared_ptr<BridgeSettings> settings)
      : network_(network), settings_(std::move(settings)) {}
  void Search(bool bruteForce, BridgeSearchCallback callback) override {
    ++network_->searches;
    if (bruteForce) ++network_->bruteForceSearches;
    auto found = std::make_shared<BridgeList>();
    {
      std::lock_guard<std::mutex> lock(network_->mutex());
      for (const auto& fake : network_->bridges()) {
        if (fake->answers && fake->discoverable) {
          auto bridge = std::make_shared<Bridge>(fake->id, fake->address, true, settings_);
          bridge->SetModelId(fake->modelId);
          bridge->SetApiversion(fake->apiVersion);
          found->push_back(bridge);
        }
      }
    }
    callback(found);
  }
  void Search(BridgeSearchCallback callback) override { Search(false, std::move(callback)); }
  void Abort() override {}

 private:
  FakeNetwork* network_;
  std::shared_ptr<BridgeSettings> settings_;
};

class FakeFactory : public IConnectionFlowFactory {
 public:
  FakeFactory(FakeNetwork* network, std::shared_ptr<IMessageDispatcher> dispatcher,
              std::shared_ptr<IBridgeStorageAccessor> storage, std::shared_ptr<BridgeSettings> settings)
      : network_(network),
        dispatcher_(std::move(dispatcher)),
        storage_(std::move(storage)),
        settings_(std::move(settings)) {}
  std::shared_ptr<IBridgeSearcher> CreateBridgeSearcher() override {
    return std::make_shared<FakeSearcher>(network_, settings_);
  }
  std::shared_ptr<IBridgeAuthenticator> CreateAuthenticator() override {
    return std::make_shared<FakeAuthenticator>(network_);
  }
  std::shared_ptr<IMessageDispatcher> GetMessageDispatcher() override { return dispatcher_; }
  std::shared_ptr<IBridgeStorageAccessor> GetBridgeStorageAccessor() override { return storage_; }
  std::shared_ptr<IConfigRetriever> CreateConfigRetriever(bool, ConfigType type) override {
    return std::make_shared<FakeRetriever>(network_, type);
  }

 private:
  FakeNetwork* network_;
  std::shared_ptr<IMessageDispatcher> dispatcher_;
  std::shared_ptr<IBridgeStorageAccessor> storage_;
  std::shared_ptr<BridgeSettings> settings_;
};

// Streams whenever the bridge is ready: marks the selected group active for the bridge's user. Like
// the stream, it first switches off a group that the bridge shows streaming for that user already.
class FakeStream : public IStream {
 public:
  void SetRenderCallback(std::function<void()>) override {}
  bool Start(std::shared_ptr<Bridge> bridge) override {
    if (bridge->IsStreaming()) SwitchOff(*bridge);
    if (!startSucceeds || !bridge->IsReadyToStream()) return false;
    bridge->GetSelectedGroup()->SetActive(true);
    bridge->GetSelectedGroup()->SetOwner(bridge->GetUser());
    streaming = true;
    return true;
  }
  bool StartWithRenderThread(std::shared_ptr<Bridge> bridge) override { return Start(std::move(bridge)); }
  void Stop(std::shared_ptr<Bridge> bridge) override {
    streaming = false;
    ++stops;
    if (bridge && bridge->IsValidGroupSelected()) SwitchOff(*bridge);
  }
  void StopIfStreaming() override {}
  bool IsStreaming() override { return streaming; }
  void RenderSingleFrame() override {}
  int32_t GetFrameCounter() override { return 0; }
  void UpdateBridgeGroup(std::shared_ptr<Bridge>) override {}
  void RenderLoop() override {}

  std::atomic<bool> streaming{false};
  std::atomic<int> stops{0};
  bool startSucceeds = true;
  bool switchOffRefused = false;  // the bridge answers every switch-off with an error

 private:
  void SwitchOff(Bridge& bridge) {
    if (switchOffRefused) return;
    bridge.GetSelectedGroup()->SetActive(false);
    bridge.GetSelectedGroup()->SetOwner("");
  }
};

}  // namespace huestream::testing

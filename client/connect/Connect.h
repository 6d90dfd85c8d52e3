#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/connect/IBridgeHttpClient.h"
#include "client/connect/IConnect.h"
#include "client/connect/IConnectionFlow.h"
#include "client/storage/IBridgeStorageAccessor.h"

namespace huestream {

class IMessageDispatcher;

// Hands every request to the connection flow, keeps from the flow's messages whether a
// procedure runs and the connect result, passes each message on to the application and lets a
// caller wait for the running procedure to finish.
//
// Threads: requests and the queries come from application threads; messages from the flow's
// dispatcher thread, which calls the application's callback while the front's mutex is held (so
// the callback must not call the front). After Shutdown a waiting caller returns at once.
class Connect : public IConnect {
 public:
  Connect(std::shared_ptr<IBridgeHttpClient> http, std::shared_ptr<IMessageDispatcher> dispatcher,
          std::shared_ptr<BridgeSettings> bridgeSettings, std::shared_ptr<AppSettings> appSettings,
          std::shared_ptr<IStream> stream, std::shared_ptr<IBridgeStorageAccessor> storageAccessor);
  // For tests: a front over a flow made elsewhere.
  explicit Connect(std::shared_ptr<IConnectionFlow> flow);
  ~Connect() override;

  void LoadBridgeInfo() override;
  void ConnectBridge() override;
  void ConnectBridgeBackground() override;
  void ConnectBridgeManualIp(const std::string& ipAddress) override;
  void ConnectNewBridge() override;
  void SetManualBridge(std::shared_ptr<Bridge> bridge) override;
  void ResetBridge() override;
  void ResetAll() override;
  void SelectGroup(std::string groupId) override;
  void StartStream(std::shared_ptr<IStream> stream) override;
  void StopStream(std::shared_ptr<IStream> stream) override;
  void Abort() override;
  void OnMonitorMessage(const FeedbackMessage& message) override;
  void OnFeedbackMessage(const FeedbackMessage& message) override;
  void SetFeedbackMessageCallback(FeedbackMessageCallback callback) override;
  void WaitUntilFinished() override;
  bool IsFinished() override;
  ConnectResult GetConnectResult() override;

  // No request is handed on any more and every waiter is released: nothing will finish the
  // procedure once the dispatcher has stopped.
  void Shutdown();

 private:
  template <typename Request>
  void Forward(Request request);
  static ConnectResult ResultFromStatus(BridgeStatus status, ConnectResult current);

  std::mutex mutex_;
  std::condition_variable finishedCondition_;
  bool finished_ = true;
  bool shutDown_ = false;
  ConnectResult result_ = ConnectResult::Uninitialized;
  FeedbackMessageCallback callback_;
  std::shared_ptr<IConnectionFlow> flow_;
};

}  // namespace huestream

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/connect/FeedbackMessage.h"
#include "client/model/Bridge.h"

namespace huestream {

class IStream;

enum class ConnectionFlowState : int32_t {
  Idle = 0,
  Loading = 1,
  Searching = 2,
  SearchingWithIpScan = 3,
  Authorizing = 4,
  Retrieving = 5,
  Saving = 6,
  Activating = 7,
  Deactivating = 8,
};

// The connection procedure's state machine. The requests only queue work on the message
// dispatcher and return at once; every step runs there, one at a time.
class IConnectionFlow {
 public:
  virtual ~IConnectionFlow() = default;
  virtual void LoadBridgeInfo() = 0;
  virtual void ConnectBridge() = 0;
  virtual void ConnectBridgeBackground() = 0;
  virtual void ConnectBridgeManualIp(const std::string& ipAddress) = 0;
  virtual void ConnectNewBridge() = 0;
  virtual void SetManualBridge(std::shared_ptr<Bridge> bridge) = 0;
  virtual void ResetBridge() = 0;
  virtual void ResetAll() = 0;
  virtual void SelectGroup(std::string groupId) = 0;
  virtual void StartStream(std::shared_ptr<IStream> stream) = 0;
  virtual void StopStream(std::shared_ptr<IStream> stream) = 0;
  virtual void Abort() = 0;
  virtual void OnMonitorMessage(const FeedbackMessage& message) = 0;
  virtual ConnectionFlowState GetState() = 0;
  virtual void EmitFeedbackMessage(const FeedbackMessage& message) = 0;
  virtual void SetFeedbackMessageCallback(FeedbackMessageCallback callback) = 0;
};

}  // namespace huestream

/*
 * Declares what the application can ask of the connection procedure and how it learns the outcome.
 * The requests return nothing; progress goes to the feedback callback, and WaitUntilFinished,
 * IsFinished and GetConnectResult tell when and how it ended. The other methods, OnFeedbackMessage
 * aside, have namesakes in IConnectionFlow.
 */
#pragma once

#include <memory>
#include <string>

#include "client/connect/FeedbackMessage.h"
#include "client/model/Bridge.h"

namespace huestream {

// A forward declaration is enough, because the signatures below only pass shared pointers to it.
class IStream;

// What the connection procedure yields for the application.
enum class ConnectResult : int32_t {
  // Being zero, this is also what a value-initialised ConnectResult holds.
  Uninitialized = 0,
  Busy = 1,
  NoBridgeFound = 2,
  BridgeFound = 3,
  ActionRequired = 4,
  ReadyToStart = 5,
  Streaming = 6,
};

// The thread-safe front of the connection procedure.
class IConnect {
 public:
  virtual ~IConnect() = default;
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
  virtual void OnFeedbackMessage(const FeedbackMessage& message) = 0;
  virtual void SetFeedbackMessageCallback(FeedbackMessageCallback callback) = 0;
  virtual void WaitUntilFinished() = 0;
  virtual bool IsFinished() = 0;
  virtual ConnectResult GetConnectResult() = 0;
};

}  // namespace huestream

/*
 * Forwards application requests to the connection flow and condenses the flow's messages into a
 * finished flag and a connect result. Forward clears the flag, the flow later reports through
 * OnFeedbackMessage, and the message that ends a procedure sets the flag again and wakes the
 * callers of WaitUntilFinished. One mutex guards the flag, the result and the shutdown state.
 */
#include "client/connect/Connect.h"

#include "client/connect/ConnectionFlow.h"
#include "client/connect/ConnectionFlowFactory.h"

namespace huestream {

// The flow over the default workers.
Connect::Connect(std::shared_ptr<IBridgeHttpClient> http, std::shared_ptr<IMessageDispatcher> dispatcher,
                 std::shared_ptr<BridgeSettings> bridgeSettings, std::shared_ptr<AppSettings> appSettings,
                 std::shared_ptr<IStream> stream, std::shared_ptr<IBridgeStorageAccessor> storageAccessor)
    : Connect(std::make_shared<ConnectionFlow>(
          std::make_shared<ConnectionFlowFactory>(bridgeSettings, std::move(http), std::move(dispatcher),
                                                  storageAccessor),
          std::move(stream), bridgeSettings, std::move(appSettings), storageAccessor)) {}

// The flow must not be null, as it is used at once. It gets a plain pointer to this object, which
// the destructor takes back.
Connect::Connect(std::shared_ptr<IConnectionFlow> flow) : flow_(std::move(flow)) {
  flow_->SetFeedbackMessageCallback([this](const FeedbackMessage& message) { OnFeedbackMessage(message); });
}

Connect::~Connect() {
  // The flow may outlive the front in a queued job: it must not call back into a freed front.
  if (flow_) {
    flow_->SetFeedbackMessageCallback(nullptr);
  }
}

// Runs the request before returning, which is why the callers' lambdas may capture their arguments
// by reference. After Shutdown the request is dropped.
template <typename Request>
void Connect::Forward(Request request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shutDown_) {
    return;
  }
  // Cleared here, not first when the flow reports its start, so that a WaitUntilFinished right
  // after the request does not return on the previous procedure's flag.
  finished_ = false;
  request(*flow_);
}

void Connect::LoadBridgeInfo() {
  Forward([](IConnectionFlow& flow) { flow.LoadBridgeInfo(); });
}
void Connect::ConnectBridge() {
  Forward([](IConnectionFlow& flow) { flow.ConnectBridge(); });
}
void Connect::ConnectBridgeBackground() {
  Forward([](IConnectionFlow& flow) { flow.ConnectBridgeBackground(); });
}
void Connect::ConnectBridgeManualIp(const std::string& ipAddress) {
  Forward([&ipAddress](IConnectionFlow& flow) { flow.ConnectBridgeManualIp(ipAddress); });
}
void Connect::ConnectNewBridge() {
  Forward([](IConnectionFlow& flow) { flow.ConnectNewBridge(); });
}
void Connect::SetManualBridge(std::shared_ptr<Bridge> bridge) {
  Forward([&bridge](IConnectionFlow& flow) { flow.SetManualBridge(bridge); });
}
void Connect::ResetBridge() {
  Forward([](IConnectionFlow& flow) { flow.ResetBridge(); });
}
void Connect::ResetAll() {
  Forward([](IConnectionFlow& flow) { flow.ResetAll(); });
}
void Connect::SelectGroup(std::string groupId) {
  Forward([&groupId](IConnectionFlow& flow) { flow.SelectGroup(groupId); });
}
void Connect::StartStream(std::shared_ptr<IStream> stream) {
  Forward([&stream](IConnectionFlow& flow) { flow.StartStream(stream); });
}
void Connect::StopStream(std::shared_ptr<IStream> stream) {
  Forward([&stream](IConnectionFlow& flow) { flow.StopStream(stream); });
}

// Leaves finished_ as it is: with nothing running there may be no finishing message to set it
// again.
void Connect::Abort() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!shutDown_) {
    flow_->Abort();
  }
}

void Connect::OnMonitorMessage(const FeedbackMessage& message) { flow_->OnMonitorMessage(message); }

// Sorts a bridge status by what the application can do next; a value outside the listed ones keeps
// the current result.
ConnectResult Connect::ResultFromStatus(BridgeStatus status, ConnectResult current) {
  switch (status) {
    case BridgeStatus::Empty:
    case BridgeStatus::NotFound:
    case BridgeStatus::InvalidModel:
      return ConnectResult::NoBridgeFound;
    case BridgeStatus::NotAuthorized:
    case BridgeStatus::NotConnectable:
    case BridgeStatus::InvalidApiVersion:
    case BridgeStatus::InvalidClientKey:
    case BridgeStatus::NoGroupAvailable:
    case BridgeStatus::NoValidGroupSelected:
    case BridgeStatus::Busy:
      return ConnectResult::ActionRequired;
    case BridgeStatus::Ready:
      return ConnectResult::ReadyToStart;
    case BridgeStatus::Streaming:
      return ConnectResult::Streaming;
  }
  return current;
}

// Updates the state first and then calls the application. For example, a completed message with a
// Ready bridge sets ReadyToStart, yet GetConnectResult keeps answering Busy until the finished
// message arrives.
void Connect::OnFeedbackMessage(const FeedbackMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (message.GetId()) {
    case FeedbackMessage::ID_USERPROCEDURE_STARTED:
      // Needed when two requests are queued: the end of the first sets the flag, and the start of
      // the second clears it again.
      finished_ = false;
      break;
    case FeedbackMessage::ID_DONE_NO_BRIDGE_FOUND:
      result_ = ConnectResult::NoBridgeFound;
      break;
    case FeedbackMessage::ID_DONE_BRIDGE_FOUND:
      result_ = ConnectResult::BridgeFound;
      break;
    case FeedbackMessage::ID_DONE_ACTION_REQUIRED:
    case FeedbackMessage::ID_DONE_COMPLETED:
    case FeedbackMessage::ID_BRIDGE_DISCONNECTED:
    case FeedbackMessage::ID_STREAMING_DISCONNECTED:
      // A message without a bridge leaves the last result standing.
      if (message.GetBridge()) {
        result_ = ResultFromStatus(message.GetBridge()->GetStatus(), result_);
      }
      break;
    case FeedbackMessage::ID_DONE_RESET:
      result_ = ConnectResult::Uninitialized;
      break;
    case FeedbackMessage::ID_USERPROCEDURE_FINISHED:
      finished_ = true;
      break;
    default:
      break;
  }
  if (callback_) {
    callback_(message);
  }
  // A waiter needs the mutex to go on, so the application's callback has returned from the
  // finished message before WaitUntilFinished does.
  if (message.GetId() == FeedbackMessage::ID_USERPROCEDURE_FINISHED) {
    finishedCondition_.notify_all();
  }
}

void Connect::SetFeedbackMessageCallback(FeedbackMessageCallback callback) { callback_ = std::move(callback); }

void Connect::WaitUntilFinished() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before sleeping and after each wake-up, so a finish that came earlier
  // is not missed, and with nothing running the call returns at once.
  finishedCondition_.wait(lock, [this] { return finished_ || shutDown_; });
}

bool Connect::IsFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

ConnectResult Connect::GetConnectResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ ? result_ : ConnectResult::Busy;
}

void Connect::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the change cannot fall between a waiter's test of the condition
    // and its sleep, where the notification would be lost.
    shutDown_ = true;
  }
  finishedCondition_.notify_all();
}

}  // namespace huestream

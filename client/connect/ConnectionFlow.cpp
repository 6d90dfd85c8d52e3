/*
 * Runs the connection procedures as a chain of steps on the message dispatcher's queue. Public
 * requests post a step; the step claims the flow with StartRequest, starts asynchronous work and
 * hands it a poster that queues the result as a further step. state_ tells which result is
 * awaited, and procedure_ numbers the procedures so that late results of an earlier one are
 * dropped. FinishRequest reports what changed and makes the flow idle again.
 */
#include "client/connect/ConnectionFlow.h"

#include <exception>
#include <mutex>
#include <string>

#include "client/connect/BridgeChanges.h"
#include "client/connect/MessageDispatcher.h"
#include "client/stream/IStream.h"
#include "support/Logger.h"

namespace huestream {

namespace {

// Holds the process-wide way to make schedulers. The installed flag lets the default be filled in
// at first use without replacing a creator set before that.
struct SchedulerCreatorSlot {
  std::mutex mutex;
  bool installed = false;
  SchedulerCreator creator;
};

// A local static is built on first use, in a thread-safe way, so the slot is ready even when
// called during static initialization.
SchedulerCreatorSlot& SchedulerSlot() {
  static SchedulerCreatorSlot slot;
  return slot;
}

std::unique_ptr<support::Scheduler> CreateScheduler(uint32_t periodMs) {
  SchedulerCreator creator;
  {
    std::lock_guard<std::mutex> lock(SchedulerSlot().mutex);
    if (!SchedulerSlot().installed) {
      SchedulerSlot().creator = [](uint32_t period) { return std::make_unique<support::Scheduler>(period); };
      SchedulerSlot().installed = true;
    }
    // Copied so that the creator runs outside the lock; a creator that itself called
    // SetSchedulerCreator would otherwise deadlock.
    creator = SchedulerSlot().creator;
  }
  return creator(periodMs);
}

}  // namespace

// Affects flows constructed from now on; an existing flow keeps the scheduler it was built with.
void SetSchedulerCreator(SchedulerCreator creator) {
  std::lock_guard<std::mutex> lock(SchedulerSlot().mutex);
  SchedulerSlot().creator = std::move(creator);
  SchedulerSlot().installed = true;
}

// The bridgeSettings parameter is moved from, so data_ and bridgeAtRequestStart_ are built from
// the member bridgeSettings_, which therefore has to be declared before them in the class.
ConnectionFlow::ConnectionFlow(std::shared_ptr<IConnectionFlowFactory> factory, std::shared_ptr<IStream> stream,
                               std::shared_ptr<BridgeSettings> bridgeSettings, std::shared_ptr<AppSettings> appSettings,
                               std::shared_ptr<IBridgeStorageAccessor> storageAccessor)
    : factory_(std::move(factory)),
      appSettings_(std::move(appSettings)),
      bridgeSettings_(std::move(bridgeSettings)),
      storageAccessor_(std::move(storageAccessor)),
      keptBridges_(std::make_shared<BridgeList>()),
      stream_(std::move(stream)),
      data_(std::make_shared<HueStreamData>(bridgeSettings_)),
      bridgeAtRequestStart_(std::make_shared<Bridge>(bridgeSettings_)),
      pushLinkScheduler_(CreateScheduler(kPushLinkSchedulerPeriodMs)) {
  data_->Clear();
}

ConnectionFlow::~ConnectionFlow() {
  // An installed creator may return null, hence the test.
  if (pushLinkScheduler_) {
    pushLinkScheduler_->remove_all_tasks();
    pushLinkScheduler_->stop();
  }
}

// Queues a step that holds the flow weakly, so a waiting step does not keep it alive; once
// running, the locked pointer keeps it alive to the step's end. The flow must be owned by a
// shared_ptr, or the weak pointer is empty and the step does nothing. Exceptions stop here instead
// of reaching the dispatcher.
void ConnectionFlow::Post(std::function<void(ConnectionFlow&)> step) {
  std::weak_ptr<ConnectionFlow> weak = weak_from_this();
  factory_->GetMessageDispatcher()->Queue([weak, step = std::move(step)] {
    auto flow = weak.lock();
    if (!flow) {
      return;
    }
    try {
      step(*flow);
    } catch (const std::exception& error) {
      support::log_error(support::LogComponent::Client, std::string("ConnectionFlow: a step failed: ") + error.what());
      flow->RecoverFromFailedStep();
    } catch (...) {
      support::log_error(support::LogComponent::Client, "ConnectionFlow: a step failed");
      flow->RecoverFromFailedStep();
    }
  });
}

void ConnectionFlow::PostResult(uint64_t procedure, std::function<void(ConnectionFlow&)> step) {
  Post([procedure, step = std::move(step)](ConnectionFlow& flow) {
    // Compared when the step runs, not when it is queued. If a result of procedure 4 is taken from
    // the queue after procedure 5 has started, 4 differs from 5 and the result is dropped.
    if (flow.procedure_ == procedure) {
      step(flow);
    }
  });
}

// Fixes the current procedure number now, for use by a callback that comes later. The returned
// function just locks the weak pointer and queues, so the flow's state is left to the step.
ConnectionFlow::ResultPoster ConnectionFlow::PosterForThisProcedure() {
  std::weak_ptr<ConnectionFlow> weak = weak_from_this();
  const uint64_t procedure = procedure_;
  return [weak, procedure](std::function<void(ConnectionFlow&)> step) {
    if (auto flow = weak.lock()) {
      flow->PostResult(procedure, std::move(step));
    }
  };
}

// Ends the procedure whose step threw, so that the application still gets its finished message and
// the flow accepts requests again. An idle flow has nothing to end.
void ConnectionFlow::RecoverFromFailedStep() {
  try {
    if (state_ != ConnectionFlowState::Idle) {
      if (searcher_) {
        searcher_->Abort();
        searcher_.reset();
      }
      pendingAuthorizations_ = 0;
      FinishRequest();
    }
  } catch (...) {
    // Nothing more can be done here; the next request starts afresh.
    state_ = ConnectionFlowState::Idle;
    requestType_ = FeedbackMessage::REQUEST_TYPE_INTERNAL;
  }
}

// Messages carry clones, so a receiver can keep or read a bridge while later steps change the
// flow's own. Null stays null.
std::shared_ptr<Bridge> ConnectionFlow::Published(const std::shared_ptr<Bridge>& bridge) {
  return bridge ? bridge->Clone() : bridge;
}

// A null list becomes an empty one, so receivers need no null test.
BridgeListPtr ConnectionFlow::Published(const BridgeListPtr& bridges) {
  auto copies = std::make_shared<BridgeList>();
  if (bridges) {
    for (const auto& bridge : *bridges) {
      copies->push_back(Published(bridge));
    }
  }
  return copies;
}

// The public requests only queue their step.

void ConnectionFlow::LoadBridgeInfo() {
  Post([](ConnectionFlow& flow) { flow.RunLoadBridgeInfo(); });
}
void ConnectionFlow::ConnectBridge() {
  Post([](ConnectionFlow& flow) { flow.RunConnectBridge(); });
}
void ConnectionFlow::ConnectBridgeBackground() {
  Post([](ConnectionFlow& flow) { flow.RunConnectBridgeBackground(); });
}
void ConnectionFlow::ConnectBridgeManualIp(const std::string& ipAddress) {
  // The address is captured by value, because the caller's string may be gone when the step runs.
  Post([ipAddress](ConnectionFlow& flow) { flow.RunConnectBridgeManualIp(ipAddress); });
}
void ConnectionFlow::ConnectNewBridge() {
  Post([](ConnectionFlow& flow) { flow.RunConnectNewBridge(); });
}
void ConnectionFlow::SetManualBridge(std::shared_ptr<Bridge> bridge) {
  Post([bridge](ConnectionFlow& flow) { flow.RunSetManualBridge(bridge); });
}
void ConnectionFlow::ResetBridge() {
  Post([](ConnectionFlow& flow) { flow.RunReset(true); });
}
void ConnectionFlow::ResetAll() {
  Post([](ConnectionFlow& flow) { flow.RunReset(false); });
}
void ConnectionFlow::SelectGroup(std::string groupId) {
  Post([groupId = std::move(groupId)](ConnectionFlow& flow) { flow.RunSelectGroup(groupId); });
}
void ConnectionFlow::StartStream(std::shared_ptr<IStream> stream) {
  Post([stream](ConnectionFlow& flow) {
    // The stream is replaced inside the step, in order with the other queued steps; a null
    // argument keeps the present one.
    if (stream) {
      flow.stream_ = stream;
    }
    flow.RunStartStream();
  });
}
void ConnectionFlow::StopStream(std::shared_ptr<IStream> stream) {
  Post([stream](ConnectionFlow& flow) {
    if (stream) {
      flow.stream_ = stream;
    }
    flow.RunStopStream();
  });
}
void ConnectionFlow::Abort() {
  Post([](ConnectionFlow& flow) { flow.RunAbort(); });
}
void ConnectionFlow::OnMonitorMessage(const FeedbackMessage& message) {
  Post([message](ConnectionFlow& flow) { flow.RunMonitorMessage(message); });
}

ConnectionFlowState ConnectionFlow::GetState() { return state_; }

void ConnectionFlow::EmitFeedbackMessage(const FeedbackMessage& message) {
  if (callback_) {
    callback_(message);
  }
}

void ConnectionFlow::SetFeedbackMessageCallback(FeedbackMessageCallback callback) { callback_ = std::move(callback); }

// Messages and the procedure's frame.

std::shared_ptr<Bridge> ConnectionFlow::ActiveBridge() { return data_->GetActiveBridge(); }

void ConnectionFlow::Emit(FeedbackMessage::Id id) {
  EmitFeedbackMessage(FeedbackMessage(requestType_, id, Published(ActiveBridge())));
}

void ConnectionFlow::Emit(FeedbackMessage::Id id, BridgeListPtr list) {
  EmitFeedbackMessage(FeedbackMessage(requestType_, id, Published(ActiveBridge()), Published(list)));
}

// For a message about a bridge that need not be the active one.
void ConnectionFlow::Emit(FeedbackMessage::Id id, std::shared_ptr<Bridge> bridge) {
  EmitFeedbackMessage(FeedbackMessage(requestType_, id, Published(bridge)));
}

// Claims the flow for a procedure, or returns false when one is running; the request is then
// dropped without a message. It leaves state_ Idle, so the caller has to go on to its first stage,
// such as StartLoading, within the same step.
bool ConnectionFlow::StartRequest(RequestType type) {
  if (state_ != ConnectionFlowState::Idle) {
    return false;
  }
  // From here on, results posted for earlier procedures no longer match and are ignored.
  ++procedure_;
  searched_ = false;
  paired_ = false;
  knownCandidates_.clear();
  knownBridge_.reset();
  // Set before the first Emit, which stamps its message with this type.
  requestType_ = type;
  if (type != FeedbackMessage::REQUEST_TYPE_INTERNAL) {
    Emit(FeedbackMessage::ID_USERPROCEDURE_STARTED);
    // Cloned because the active bridge may be changed in place; FinishRequest would otherwise
    // compare the object with itself.
    bridgeAtRequestStart_ = ActiveBridge()->Clone();
  }
  return true;
}

// Sends the changes before the finished message, so the application knows them by the time the
// procedure counts as ended. An internal request ends silently. The type is reset last because
// Emit still needs it.
void ConnectionFlow::FinishRequest() {
  state_ = ConnectionFlowState::Idle;
  if (requestType_ != FeedbackMessage::REQUEST_TYPE_INTERNAL) {
    for (FeedbackMessage::Id change : ListBridgeChanges(*bridgeAtRequestStart_, *ActiveBridge())) {
      Emit(change);
    }
    Emit(FeedbackMessage::ID_USERPROCEDURE_FINISHED);
  }
  requestType_ = FeedbackMessage::REQUEST_TYPE_INTERNAL;
}

// Sends the general message first and then the one that names the cause, chosen by the active
// bridge's status.
void ConnectionFlow::ReportActionRequired() {
  Emit(FeedbackMessage::ID_DONE_ACTION_REQUIRED);
  switch (ActiveBridge()->GetStatus()) {
    case BridgeStatus::Empty:
    case BridgeStatus::NotFound:
      Emit(FeedbackMessage::ID_NO_BRIDGE_FOUND);
      break;
    case BridgeStatus::InvalidModel:
      Emit(FeedbackMessage::ID_INVALID_MODEL);
      break;
    case BridgeStatus::NotAuthorized:
    case BridgeStatus::NotConnectable:
      Emit(FeedbackMessage::ID_BRIDGE_NOT_FOUND);
      break;
    case BridgeStatus::InvalidApiVersion:
      Emit(FeedbackMessage::ID_INVALID_VERSION);
      break;
    case BridgeStatus::NoGroupAvailable:
      Emit(FeedbackMessage::ID_NO_GROUP_AVAILABLE);
      break;
    case BridgeStatus::NoValidGroupSelected:
      Emit(FeedbackMessage::ID_SELECT_GROUP);
      break;
    case BridgeStatus::Busy:
      Emit(FeedbackMessage::ID_BRIDGE_BUSY);
      break;
    // Reached by an invalid client key, and also by Ready or Streaming, which call for no action.
    default:
      Emit(FeedbackMessage::ID_INTERNAL_ERROR);
      break;
  }
}

// Requests and loading.

void ConnectionFlow::StartLoading(Continuation continuation) {
  Emit(FeedbackMessage::ID_START_LOADING);
  state_ = ConnectionFlowState::Loading;
  storageAccessor_->Load(
      [post = PosterForThisProcedure(), continuation](OperationResult result, std::shared_ptr<HueStreamData> data) {
        post([result, data, continuation](ConnectionFlow& self) { self.OnLoadResult(result, data, continuation); });
      });
}

void ConnectionFlow::OnLoadResult(OperationResult result, std::shared_ptr<HueStreamData> data,
                                  Continuation continuation) {
  // The procedure number alone does not stop a result that arrives after the same procedure has
  // left the loading stage; this test does.
  if (state_ != ConnectionFlowState::Loading) {
    return;
  }
  // Replaces the whole data object, so a bridge taken from the old one before loading is no longer
  // the active one. Null gives fresh data, so that data_ can be used without a test.
  data_ = data ? data : std::make_shared<HueStreamData>(bridgeSettings_);
  dataLoaded_ = true;
  if (result == OPERATION_SUCCESS) {
    Emit(FeedbackMessage::ID_FINISH_LOADING_BRIDGE_CONFIGURED, data_->GetValidBridges());
  } else {
    Emit(FeedbackMessage::ID_FINISH_LOADING_NO_BRIDGE_CONFIGURED);
    ActiveBridge()->Reset();
  }
  // Comes last, so that a continuation asking for the active bridge gets the loaded one.
  continuation();
}

// A known bridge is checked with the small configuration first; searching is for when there is
// none.
void ConnectionFlow::ContinueWithActiveBridge() {
  if (ActiveBridge()->IsEmpty()) {
    StartSearching();
  } else {
    StartRetrievingSmall(ActiveBridge());
  }
}

void ConnectionFlow::RunLoadBridgeInfo() {
  if (StartRequest(FeedbackMessage::REQUEST_TYPE_LOAD_BRIDGE)) {
    StartLoading([this] { FinishRequest(); });
  }
}

void ConnectionFlow::RunConnectBridge() {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_CONNECT)) {
    return;
  }
  // Bridges kept from before go straight to authorization, without loading or searching. The
  // member is emptied before StartAuthorizing so that the next request does not take the same list
  // again.
  if (!keptBridges_->empty()) {
    BridgeListPtr kept = keptBridges_;
    keptBridges_ = std::make_shared<BridgeList>();
    StartAuthorizing(kept);
    return;
  }
  StartLoading([this] { ContinueWithActiveBridge(); });
}

// Does not look at the kept bridges, which stay available to a later ConnectBridge.
void ConnectionFlow::RunConnectBridgeBackground() {
  if (StartRequest(FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND)) {
    StartLoading([this] { ContinueWithActiveBridge(); });
  }
}

void ConnectionFlow::RunConnectBridgeManualIp(const std::string& ipAddress) {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_CONNECT_IP)) {
    return;
  }
  auto bridge = std::make_shared<Bridge>(bridgeSettings_);
  bridge->SetIpAddress(ipAddress);
  // Taken as valid until the retrieval shows otherwise. The continuation holds this bridge, so the
  // loaded data does not replace it as the one to be checked.
  bridge->SetIsValidIp(true);
  StartLoading([this, bridge] { StartRetrievingSmall(bridge); });
}

void ConnectionFlow::RunSetManualBridge(std::shared_ptr<Bridge> bridge) {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_SET_MANUAL_BRIDGE)) {
    return;
  }
  // The stream has to stop before loading starts, since the load replaces data_ and with it the
  // bridge that is streaming.
  if (ActiveBridge()->IsStreaming()) {
    stream_->Stop(ActiveBridge());
  }
  if (!bridge) {
    bridge = std::make_shared<Bridge>(bridgeSettings_);
  }
  bridge->SetIsValidIp(true);
  bridge->SetIsAuthorized(true);
  StartLoading([this, bridge] { StartRetrievingSmall(bridge); });
}

void ConnectionFlow::RunConnectNewBridge() {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_CONNECT_NEW)) {
    return;
  }
  if (ActiveBridge()->IsStreaming()) {
    stream_->Stop(ActiveBridge());
  }
  data_->SetActiveBridge(std::make_shared<Bridge>(bridgeSettings_));
  // Searches whatever the load brings, unlike ContinueWithActiveBridge, which would return to a
  // stored bridge.
  StartLoading([this] { StartSearching(); });
}

// Skips the load and works with the data already in memory.
void ConnectionFlow::RunStartStream() {
  if (StartRequest(FeedbackMessage::REQUEST_TYPE_ACTIVATE)) {
    StartRetrieving();
  }
}

}  // namespace huestream

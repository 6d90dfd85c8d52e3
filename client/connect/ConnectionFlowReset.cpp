// The connection procedure's reset, group selection, deactivation and abort, and the connection
// monitor's findings.

#include "client/connect/ConnectionFlow.h"
#include "client/stream/IStream.h"

namespace huestream {

void ConnectionFlow::RunReset(bool activeOnly) {
  if (!StartRequest(activeOnly ? FeedbackMessage::REQUEST_TYPE_RESET_BRIDGE
                               : FeedbackMessage::REQUEST_TYPE_RESET_ALL)) {
    return;
  }
  if (ActiveBridge()->IsStreaming()) {
    stream_->Stop(ActiveBridge());
  }
  ResetBridgeData();
}

void ConnectionFlow::ResetBridgeData() {
  if (requestType_ == FeedbackMessage::REQUEST_TYPE_RESET_BRIDGE) {
    data_->ResetActiveBridge();
  } else {
    data_->Clear();
  }
  Emit(FeedbackMessage::ID_DONE_RESET);
  StartSaving();
}

void ConnectionFlow::RunSelectGroup(const std::string& groupId) {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_SELECT)) {
    return;
  }
  const bool changed = ActiveBridge()->SelectGroup(groupId);
  if (!ActiveBridge()->IsValidGroupSelected()) {
    ReportActionRequired();
  }
  if (changed) {
    StartSaving();
  } else {
    FinishRequest();
  }
}

void ConnectionFlow::RunStopStream() {
  if (!StartRequest(FeedbackMessage::REQUEST_TYPE_DEACTIVATE)) {
    return;
  }
  state_ = ConnectionFlowState::Deactivating;
  stream_->Stop(ActiveBridge());
  TakeLeftoverSessionAsBusy();
  FinishRequest();
}

void ConnectionFlow::RunAbort() {
  const ConnectionFlowState state = state_;
  if (state == ConnectionFlowState::Idle) {
    return;
  }
  if (state == ConnectionFlowState::Searching || state == ConnectionFlowState::SearchingWithIpScan) {
    if (searcher_) {
      searcher_->Abort();
      searcher_.reset();
    }
  }
  if (state == ConnectionFlowState::Authorizing) {
    pendingAuthorizations_ = 0;
  }
  // The abort undoes what the procedure changed on the active bridge, but not a pairing: the user that
  // the bridge made for this procedure is known nowhere else, and without it the next start would ask
  // for the link button again while the bridge keeps a user that nobody holds. The paired bridge stays
  // the active one and is saved (unless the procedure was saving it already).
  if (!paired_) {
    data_->SetActiveBridge(bridgeAtRequestStart_);
  }
  Emit(FeedbackMessage::ID_DONE_ABORTED);
  if (paired_ && state != ConnectionFlowState::Saving) {
    SaveNow();
  }
  FinishRequest();
  // Whatever the aborted procedure had started answers to a procedure that is over: its results
  // and planned push-link retries are dropped, also when no other procedure starts first.
  ++procedure_;
}

void ConnectionFlow::RunMonitorMessage(const FeedbackMessage& message) {
  if (state_ != ConnectionFlowState::Idle || !message.GetBridge()) {
    return;
  }
  requestType_ = FeedbackMessage::REQUEST_TYPE_INTERNAL;
  // The message goes on to the application as it is; the flow keeps a copy of its own to change.
  data_->SetActiveBridge(message.GetBridge()->Clone());
  if (message.GetId() == FeedbackMessage::ID_STREAMING_DISCONNECTED) {
    stream_->Stop(ActiveBridge());
  }
  EmitFeedbackMessage(message);
  FinishRequest();
}

}  // namespace huestream

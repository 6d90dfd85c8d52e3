// The connection procedure's closing steps: reading a bridge's configuration, saving the bridge
// file and switching streaming on.

#include <set>

#include "client/connect/ConnectionFlow.h"
#include "client/stream/IStream.h"

namespace huestream {

namespace {

// Puts `filled` in the place of `original` wherever the data hold it.
void Adopt(HueStreamData& data, const std::shared_ptr<Bridge>& original, const std::shared_ptr<Bridge>& filled) {
  for (auto& stored : *data.GetBridges()) {
    if (stored == original) {
      stored = filled;
    }
  }
}

}  // namespace

void ConnectionFlow::StartRetrieving() {
  state_ = ConnectionFlowState::Retrieving;
  Emit(FeedbackMessage::ID_START_RETRIEVING);
  fullRetriever_ = factory_->CreateConfigRetriever(appSettings_->GetActivationOverride() != 0, ConfigType::Full);
  // The retriever fills a copy on the HTTP thread; the copy becomes the active bridge here.
  fullRetriever_->Execute(ActiveBridge()->Clone(),
                          [post = PosterForThisProcedure()](OperationResult result, std::shared_ptr<Bridge> filled) {
                            post([result, filled](ConnectionFlow& self) { self.OnRetrieveResult(result, filled); });
                          });
}

void ConnectionFlow::StartRetrievingSmall(std::shared_ptr<Bridge> bridge) {
  state_ = ConnectionFlowState::Retrieving;
  Emit(FeedbackMessage::ID_START_RETRIEVING_SMALL);
  smallRetriever_ = factory_->CreateConfigRetriever(appSettings_->GetActivationOverride() != 0, ConfigType::Small);
  smallRetriever_->Execute(bridge->Clone(), [post = PosterForThisProcedure(), bridge](OperationResult result,
                                                                                      std::shared_ptr<Bridge> filled) {
    post([result, bridge, filled](ConnectionFlow& self) {
      if (self.state_ != ConnectionFlowState::Retrieving) {
        return;
      }
      // The filled copy takes the place of the bridge it was made from.
      Adopt(*self.data_, bridge, filled);
      self.OnRetrieveSmallResult(result, filled);
    });
  });
}

void ConnectionFlow::OnRetrieveSmallResult(OperationResult result, std::shared_ptr<Bridge> bridge) {
  if (state_ != ConnectionFlowState::Retrieving) {
    return;
  }
  if (result == OPERATION_FAILED) {
    OnRetrieveFailed(bridge);
    return;
  }
  Emit(FeedbackMessage::ID_FINISH_RETRIEVING_SMALL, bridge);
  UpdateKnownBridges(BridgeList{bridge});
  data_->SetActiveBridge(bridge);
  if (!bridge->IsValidModel()) {
    SearchOnce();
  } else if (!bridge->GetIsAuthorized() && !bridge->IsValid()) {
    StartAuthorizingBridge(bridge);
  } else {
    StartRetrieving();
  }
}

void ConnectionFlow::OnRetrieveResult(OperationResult result, std::shared_ptr<Bridge> bridge) {
  if (state_ != ConnectionFlowState::Retrieving) {
    return;
  }
  data_->SetActiveBridge(bridge);
  if (result == OPERATION_FAILED) {
    OnRetrieveFailed(bridge);
    return;
  }
  const BridgeStatus status = ActiveBridge()->GetStatus();
  if (status == BridgeStatus::InvalidModel || status == BridgeStatus::InvalidApiVersion ||
      status == BridgeStatus::InvalidClientKey || status == BridgeStatus::NoGroupAvailable) {
    Emit(FeedbackMessage::ID_FINISH_RETRIEVING_ACTION_REQUIRED);
    ReportActionRequired();
  } else if (ActiveBridge()->IsValidGroupSelected() || ActiveBridge()->SelectGroupIfSingle()) {
    Emit(FeedbackMessage::ID_FINISH_RETRIEVING_READY_TO_START);
  } else {
    Emit(FeedbackMessage::ID_FINISH_RETRIEVING_ACTION_REQUIRED);
    ReportActionRequired();
  }
  StartSaving();
}

void ConnectionFlow::OnRetrieveFailed(std::shared_ptr<Bridge> bridge) {
  Emit(FeedbackMessage::ID_FINISH_RETRIEVING_FAILED, bridge);
  const bool answers = bridge->GetIsValidIp();
  const bool authorized = bridge->GetIsAuthorized();
  if (!answers && authorized) {
    // Another candidate of the search may be the bridge; the search itself is not repeated.
    if (!RetrieveNextKnownCandidate()) {
      SearchOnce();
    }
  } else if (answers && !authorized) {
    if (requestType_ == FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND) {
      Emit(FeedbackMessage::ID_DONE_BRIDGE_FOUND);
      FinishKeepingPairing();
    } else {
      StartAuthorizingBridge(bridge);
    }
  } else {
    bridge->SetIsValidIp(false);
    bridge->SetIsAuthorized(false);
    ReportActionRequired();
    StartSaving();
  }
}

std::shared_ptr<HueStreamData> ConnectionFlow::DataToSave() {
  // Bridge data that never came from the file (a client that streams or resets without having
  // connected first) would otherwise replace every stored pairing. What is saved then is the
  // stored bridges that the data do not hold, then the data's own, so that no pairing is lost:
  // only a reset forgets the stored active bridge, as it is meant to, and a reset of all
  // bridges forgets them all. The data the procedure works on stay as they are.
  if (dataLoaded_ || requestType_ == FeedbackMessage::REQUEST_TYPE_RESET_ALL) {
    return data_;
  }
  std::shared_ptr<HueStreamData> stored;
  storageAccessor_->Load([&stored](OperationResult result, std::shared_ptr<HueStreamData> loaded) {
    if (result == OPERATION_SUCCESS) {
      stored = std::move(loaded);
    }
  });
  if (!stored) {
    return data_;
  }
  const bool reset = requestType_ == FeedbackMessage::REQUEST_TYPE_RESET_BRIDGE;
  BridgeList kept = *stored->GetBridges();
  if (reset && !kept.empty()) {
    kept.pop_back();
  }
  std::set<std::string> held;
  for (const auto& bridge : *data_->GetBridges()) {
    if (!bridge->IsEmpty()) {
      held.insert(bridge->GetId());
    }
  }
  auto saving = std::make_shared<HueStreamData>(bridgeSettings_);
  BridgeList& list = *saving->GetBridges();
  list.clear();
  for (const auto& bridge : kept) {
    // Every stored bridge counts, also one that names just an address and an id: that is how
    // a first bridge file looks.
    if (!bridge->IsEmpty() && held.count(bridge->GetId()) == 0) {
      list.push_back(bridge);
    }
  }
  for (const auto& bridge : *data_->GetBridges()) {
    // An empty bridge that the client never loaded must not become the stored active one,
    // unless a reset put it there.
    if (reset || !bridge->IsEmpty()) {
      list.push_back(bridge);
    }
  }
  if (list.empty()) {
    return data_;
  }
  return saving;
}

std::shared_ptr<HueStreamData> ConnectionFlow::BeginSaving() {
  std::shared_ptr<HueStreamData> saving = DataToSave();
  Emit(FeedbackMessage::ID_START_SAVING, data_->GetValidBridges());
  state_ = ConnectionFlowState::Saving;
  return saving;
}

void ConnectionFlow::SaveNow() {
  OperationResult saved = OPERATION_FAILED;
  // The accessor saves on this thread and has answered when it returns.
  storageAccessor_->Save(BeginSaving(), [&saved](OperationResult result) { saved = result; });
  if (saved == OPERATION_SUCCESS) {
    Emit(FeedbackMessage::ID_FINISH_SAVING_SAVED, data_->GetValidBridges());
  } else {
    Emit(FeedbackMessage::ID_FINISH_SAVING_FAILED);
  }
}

void ConnectionFlow::StartSaving() {
  std::shared_ptr<HueStreamData> saving = BeginSaving();
  const uint64_t procedure = procedure_;
  std::weak_ptr<ConnectionFlow> weak = weak_from_this();
  storageAccessor_->Save(saving, [weak, procedure](OperationResult result) {
    if (auto flow = weak.lock()) {
      flow->Post([result, procedure](ConnectionFlow& self) { self.OnSaveResult(result, procedure); });
    }
  });
}

void ConnectionFlow::OnSaveResult(OperationResult result, uint64_t procedure) {
  const auto saved =
      result == OPERATION_SUCCESS ? FeedbackMessage::ID_FINISH_SAVING_SAVED : FeedbackMessage::ID_FINISH_SAVING_FAILED;
  if (procedure != procedure_ || state_ != ConnectionFlowState::Saving) {
    // The procedure that saved was aborted: the result is still told, but it neither starts a
    // stream nor ends whatever runs now.
    EmitFeedbackMessage(FeedbackMessage(
        FeedbackMessage::REQUEST_TYPE_INTERNAL, saved, Published(ActiveBridge()),
        result == OPERATION_SUCCESS ? Published(data_->GetValidBridges()) : std::make_shared<BridgeList>()));
    return;
  }
  if (result == OPERATION_SUCCESS) {
    Emit(saved, data_->GetValidBridges());
  } else {
    Emit(saved);
  }
  ActiveBridge()->SetIsBusy(false);

  const bool activationWanted =
      requestType_ == FeedbackMessage::REQUEST_TYPE_ACTIVATE || appSettings_->GetAutoStartAtConnection() ||
      (requestType_ == FeedbackMessage::REQUEST_TYPE_SELECT && bridgeAtRequestStart_->IsStreaming());
  if (activationWanted) {
    if (ActiveBridge()->IsReadyToStream() || ActiveBridge()->IsStreaming()) {
      StartActivating();
    } else {
      FinishRequest();
    }
    return;
  }
  if (ActiveBridge()->IsReadyToStream()) {
    Emit(FeedbackMessage::ID_DONE_COMPLETED);
  }
  FinishRequest();
}

void ConnectionFlow::StartActivating() {
  Emit(FeedbackMessage::ID_START_ACTIVATING);
  state_ = ConnectionFlowState::Activating;
  const bool started = appSettings_->GetUseRenderThread() ? stream_->StartWithRenderThread(ActiveBridge())
                                                          : stream_->Start(ActiveBridge());
  if (started) {
    Emit(FeedbackMessage::ID_FINISH_ACTIVATING_ACTIVE);
    Emit(FeedbackMessage::ID_DONE_COMPLETED);
  } else {
    TakeLeftoverSessionAsBusy();
    Emit(FeedbackMessage::ID_FINISH_ACTIVATING_FAILED);
    ReportActionRequired();
  }
  FinishRequest();
}

void ConnectionFlow::TakeLeftoverSessionAsBusy() {
  // Called where no stream of ours runs. A bridge that still shows the group streaming for this user
  // then holds a session of ours that it would not switch off (it refused, or answered nonsense): its
  // word is not this client's stream, and must not become a connection's success. Until a procedure
  // reads the bridge again, the group counts as taken.
  if (ActiveBridge()->IsStreaming()) {
    ActiveBridge()->SetIsBusy(true);
  }
}

}  // namespace huestream

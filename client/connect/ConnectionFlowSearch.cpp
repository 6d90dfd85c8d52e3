// The connection procedure's search for bridges and its push-link pairing.

#include <set>

#include "client/connect/ConnectionFlow.h"

namespace huestream {

void ConnectionFlow::StartSearching() {
  Emit(FeedbackMessage::ID_START_SEARCHING);
  bool bruteForce = false;
  if (state_ == ConnectionFlowState::Searching) {
    state_ = ConnectionFlowState::SearchingWithIpScan;
    bruteForce = true;
  } else {
    state_ = ConnectionFlowState::Searching;
  }
  searched_ = true;
  searcher_ = factory_->CreateBridgeSearcher();
  searcher_->Search(bruteForce, [post = PosterForThisProcedure()](BridgeListPtr found) {
    post([found](ConnectionFlow& self) { self.OnSearchResult(found); });
  });
}

void ConnectionFlow::SearchOnce() {
  if (!searched_) {
    StartSearching();
    return;
  }
  // The background connection ends as after a search that found no usable bridge; the other
  // requests report what the active bridge lacks. Nothing is saved, unless this procedure paired:
  // the stored pairing stays.
  if (requestType_ == FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND) {
    Emit(FeedbackMessage::ID_DONE_NO_BRIDGE_FOUND);
  } else {
    ReportActionRequired();
  }
  FinishKeepingPairing();
}

void ConnectionFlow::FinishKeepingPairing() {
  if (paired_) {
    StartSaving();
  } else {
    FinishRequest();
  }
}

BridgeListPtr ConnectionFlow::FilterValidBridges(const BridgeList& found) {
  auto valid = std::make_shared<BridgeList>();
  std::set<std::string> addresses;
  for (const auto& bridge : found) {
    if (bridge && bridge->GetIsValidIp() && addresses.insert(bridge->GetIpAddress()).second) {
      valid->push_back(bridge);
    }
  }
  return valid;
}

bool ConnectionFlow::ContainsValidBridge(const BridgeList& bridges) {
  for (const auto& bridge : bridges) {
    if (bridge->IsValidModel()) {
      return true;
    }
  }
  return false;
}

void ConnectionFlow::UpdateKnownBridges(BridgeList found) {
  for (const auto& bridge : found) {
    if (bridge->GetIsUsingSsl()) {
      continue;
    }
    bool storedUsesSsl = false;
    for (const auto& stored : *data_->GetBridges()) {
      if (stored->GetId() == bridge->GetId() && stored->GetIsUsingSsl()) {
        storedUsesSsl = true;
      }
    }
    if (storedUsesSsl || bridge->IsSslSupported()) {
      bridge->EnableSsl();
    }
  }
}

bool ConnectionFlow::ActivateKnownBridge(const BridgeList& found) {
  knownCandidates_.clear();
  knownBridge_.reset();
  if (!data_->ActivateKnownBridge(found)) {
    return false;
  }
  // The first candidate with the bridge's id is read first; any device can claim that id, and the
  // candidates come in the order their checks finished, so the others are read in turn when it fails.
  const std::shared_ptr<Bridge> active = ActiveBridge();
  knownBridge_ = active->Clone();
  for (const auto& candidate : found) {
    if (knownCandidates_.size() + 1 >= kMaxKnownBridgeCandidates) {
      break;
    }
    if (candidate->GetId() == active->GetId() && candidate->GetIpAddress() != active->GetIpAddress()) {
      knownCandidates_.push_back(candidate);
    }
  }
  return true;
}

bool ConnectionFlow::RetrieveNextKnownCandidate() {
  if (knownCandidates_.empty() || !knownBridge_) {
    return false;
  }
  const std::shared_ptr<Bridge> candidate = knownCandidates_.front();
  knownCandidates_.erase(knownCandidates_.begin());
  // Every read starts from the stored bridge, so that nothing that one candidate answered (above all
  // the certificate that a bridge without a pin takes at first contact) goes on to the next.
  data_->SetActiveBridge(knownBridge_->Clone());
  if (!data_->ActivateKnownBridge(BridgeList{candidate})) {
    return false;
  }
  StartRetrieving();
  return true;
}

void ConnectionFlow::OnSearchResult(BridgeListPtr found) {
  if (state_ != ConnectionFlowState::Searching && state_ != ConnectionFlowState::SearchingWithIpScan) {
    return;
  }
  searcher_.reset();
  BridgeListPtr valid = FilterValidBridges(found ? *found : BridgeList());
  const bool background = requestType_ == FeedbackMessage::REQUEST_TYPE_CONNECT_BACKGROUND;

  if (valid->empty()) {
    Emit(FeedbackMessage::ID_FINISH_SEARCHING_NO_BRIDGES_FOUND);
    if (background) {
      Emit(FeedbackMessage::ID_DONE_NO_BRIDGE_FOUND);
      FinishKeepingPairing();
    } else if (state_ == ConnectionFlowState::Searching) {
      StartSearching();
    } else {
      ReportActionRequired();
      StartSaving();
    }
    return;
  }

  if (!ContainsValidBridge(*valid)) {
    Emit(FeedbackMessage::ID_FINISH_SEARCHING_INVALID_BRIDGES_FOUND);
    if (!background) {
      StartAuthorizing(valid);
    } else if (ActiveBridge()->IsEmpty()) {
      Emit(FeedbackMessage::ID_DONE_NO_BRIDGE_FOUND);
      FinishKeepingPairing();
    } else {
      ReportActionRequired();
      StartSaving();
    }
    return;
  }

  Emit(FeedbackMessage::ID_FINISH_SEARCH_BRIDGES_FOUND, valid);
  UpdateKnownBridges(*valid);
  if (requestType_ != FeedbackMessage::REQUEST_TYPE_CONNECT_NEW && ActivateKnownBridge(*valid)) {
    StartRetrieving();
    return;
  }
  if (background) {
    Emit(FeedbackMessage::ID_DONE_BRIDGE_FOUND, valid);
    keptBridges_ = valid;
    FinishKeepingPairing();
    return;
  }
  StartAuthorizing(valid);
}

void ConnectionFlow::StartAuthorizing(BridgeListPtr bridges) {
  Emit(FeedbackMessage::ID_START_AUTHORIZING, bridges);
  Emit(FeedbackMessage::ID_PRESS_PUSH_LINK, bridges);
  state_ = ConnectionFlowState::Authorizing;
  pendingAuthorizations_ = static_cast<int32_t>(bridges->size());
  pendingAuthorizationMap_.clear();
  pushLinkScheduler_->start();
  int32_t position = 0;
  for (const auto& bridge : *bridges) {
    pendingAuthorizationMap_[bridge] = {0, position++};
    AuthorizeBridge(bridge);
  }
}

void ConnectionFlow::StartAuthorizingBridge(std::shared_ptr<Bridge> bridge) {
  auto list = std::make_shared<BridgeList>();
  list->push_back(std::move(bridge));
  StartAuthorizing(list);
}

void ConnectionFlow::AuthorizeBridge(std::shared_ptr<Bridge> bridge) {
  factory_->CreateAuthenticator()->Authenticate(
      bridge, appSettings_, [post = PosterForThisProcedure()](std::shared_ptr<Bridge> answered) {
        post([answered](ConnectionFlow& self) { self.OnAuthorizeResult(answered); });
      });
}

void ConnectionFlow::StopPushLinkScheduler() {
  pushLinkScheduler_->remove_all_tasks();
  pushLinkScheduler_->stop();
}

void ConnectionFlow::OnAuthorizeResult(std::shared_ptr<Bridge> bridge) {
  if (state_ != ConnectionFlowState::Authorizing) {
    return;
  }
  auto& entry = pendingAuthorizationMap_.try_emplace(bridge, 0, 0).first->second;
  if (!bridge->GetIsValidIp()) {
    if (++entry.first > kMaxAuthorizeFailures) {
      if (--pendingAuthorizations_ <= 0) {
        Emit(FeedbackMessage::ID_FINISH_AUTHORIZING_FAILED);
        StopPushLinkScheduler();
        SearchOnce();
      }
      return;
    }
    bridge->SetIsValidIp(true);
  }

  if (bridge->GetIsAuthorized()) {
    --pendingAuthorizations_;
    paired_ = true;
    data_->SetActiveBridge(bridge);
    Emit(FeedbackMessage::ID_FINISH_AUTHORIZING_AUTHORIZED, data_->GetValidBridges());
    StopPushLinkScheduler();
    StartRetrieving();
    return;
  }

  pushLinkScheduler_->add_task(static_cast<uint32_t>(entry.second), kPushLinkRetryDelayMs, false,
                               [post = PosterForThisProcedure(), bridge] { PostAuthorizeBridge(post, bridge); });
}

void ConnectionFlow::PostAuthorizeBridge(const ResultPoster& post, std::shared_ptr<Bridge> bridge) {
  // A retry planned by a procedure that has ended since asks nothing of the bridge.
  post([bridge](ConnectionFlow& flow) { flow.AuthorizeBridge(bridge); });
}

}  // namespace huestream

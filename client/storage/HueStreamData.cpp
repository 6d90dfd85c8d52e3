#include "client/storage/HueStreamData.h"

#include <algorithm>

namespace huestream {

HueStreamData::HueStreamData(std::shared_ptr<BridgeSettings> settings)
    : bridges_(std::make_shared<BridgeList>()), settings_(std::move(settings)) {
  bridges_->push_back(std::make_shared<Bridge>(settings_));
}

std::shared_ptr<Bridge> HueStreamData::GetActiveBridge() {
  if (bridges_->empty()) {
    bridges_->push_back(std::make_shared<Bridge>(settings_));
  }
  return bridges_->back();
}

void HueStreamData::SetActiveBridge(std::shared_ptr<Bridge> bridge) {
  if (!GetActiveBridge()->IsValid()) {
    bridges_->pop_back();
  }
  RemoveBridge(bridge);
  bridges_->push_back(std::move(bridge));
}

bool HueStreamData::RemoveBridge(const std::shared_ptr<Bridge>& bridge) {
  auto found = std::find_if(bridges_->begin(), bridges_->end(), [&bridge](const std::shared_ptr<Bridge>& stored) {
    return stored->GetId() == bridge->GetId();
  });
  if (found == bridges_->end()) {
    return false;
  }
  bridges_->erase(found);
  return true;
}

BridgeListPtr HueStreamData::GetValidBridges() const {
  auto valid = std::make_shared<BridgeList>();
  for (auto it = bridges_->rbegin(); it != bridges_->rend(); ++it) {
    if ((*it)->IsValid()) {
      valid->push_back(*it);
    }
  }
  return valid;
}

void HueStreamData::Clear() {
  bridges_ = std::make_shared<BridgeList>();
  bridges_->push_back(std::make_shared<Bridge>(settings_));
}

void HueStreamData::ResetActiveBridge() {
  if (!bridges_->empty()) {
    bridges_->pop_back();
  }
  bridges_->push_back(std::make_shared<Bridge>(settings_));
}

bool HueStreamData::ActivateKnownBridge(const BridgeList& found) {
  for (auto stored = bridges_->rbegin(); stored != bridges_->rend(); ++stored) {
    if (!(*stored)->IsValidAndAuthorized()) {
      continue;
    }
    for (const auto& candidate : found) {
      if (candidate->GetId() != (*stored)->GetId()) {
        continue;
      }
      std::shared_ptr<Bridge> known = *stored;  // SetActiveBridge moves it within the list
      known->SetIpAddress(candidate->GetIpAddress());
      known->SetIsValidIp(true);
      if (candidate->GetIsUsingSsl()) {
        known->EnableSsl();
      }
      SetActiveBridge(known);
      return true;
    }
  }
  return false;
}

void HueStreamData::Serialize(JsonNode* node) const {
  Serializable::Serialize(node);
  SerializeValue(node, "Version", version_);
  SerializeList(node, "Bridges", bridges_);
}

void HueStreamData::Deserialize(const JsonNode* node) {
  Serializable::Deserialize(node);
  DeserializeValue(node, "Version", &version_, 0);
  DeserializeList(node, "Bridges", &bridges_);
}

}  // namespace huestream

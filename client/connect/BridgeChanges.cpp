#include "client/connect/BridgeChanges.h"

namespace huestream {

namespace {

bool IdentityDiffers(const Bridge& a, const Bridge& b) {
  return a.GetId() != b.GetId() || a.GetName() != b.GetName() || a.GetIpAddress() != b.GetIpAddress() ||
         a.GetModelId() != b.GetModelId() || a.GetApiversion() != b.GetApiversion() || a.GetUser() != b.GetUser() ||
         a.GetClientKey() != b.GetClientKey();
}

bool GroupsDiffer(const Bridge& a, const Bridge& b) {
  const GroupList empty;
  const GroupList& left = a.GetGroups() ? *a.GetGroups() : empty;
  const GroupList& right = b.GetGroups() ? *b.GetGroups() : empty;
  if (left.size() != right.size()) {
    return true;
  }
  for (size_t i = 0; i < left.size(); ++i) {
    const Group& x = *left[i];
    const Group& y = *right[i];
    if (x.GetId() != y.GetId() || x.GetName() != y.GetName() || x.GetActive() != y.GetActive() ||
        x.GetOwner() != y.GetOwner()) {
      return true;
    }
  }
  return false;
}

bool LightsDiffer(const Bridge& a, const Bridge& b) {
  const LightListPtr left = a.GetSelectedGroupLights();
  const LightListPtr right = b.GetSelectedGroupLights();
  const size_t leftSize = left ? left->size() : 0;
  const size_t rightSize = right ? right->size() : 0;
  if (leftSize != rightSize) {
    return true;
  }
  for (size_t i = 0; i < leftSize; ++i) {
    const Light& x = *(*left)[i];
    const Light& y = *(*right)[i];
    if (x.GetReachable() != y.GetReachable() || x.GetId() != y.GetId() ||
        x.GetPosition().GetX() != y.GetPosition().GetX() || x.GetPosition().GetY() != y.GetPosition().GetY()) {
      return true;
    }
  }
  return false;
}

bool GroupLightStateDiffers(const Bridge& a, const Bridge& b) {
  const auto oldGroup = a.GetSelectedGroup();
  const auto newGroup = b.GetSelectedGroup();
  if (!newGroup) {
    return false;
  }
  if (!oldGroup) {
    return true;
  }
  return oldGroup->GetOnState() != newGroup->GetOnState() ||
         oldGroup->GetBrightnessState() != newGroup->GetBrightnessState();
}

}  // namespace

std::vector<FeedbackMessage::Id> ListBridgeChanges(const Bridge& oldBridge, const Bridge& newBridge) {
  std::vector<FeedbackMessage::Id> changes;
  const bool wasConnectable = oldBridge.IsConnectable();
  const bool isConnectable = newBridge.IsConnectable();
  const bool wasStreaming = oldBridge.IsStreaming();
  const bool isStreaming = newBridge.IsStreaming();

  if (!wasConnectable && isConnectable) changes.push_back(FeedbackMessage::ID_BRIDGE_CONNECTED);
  if (!wasStreaming && isStreaming) changes.push_back(FeedbackMessage::ID_STREAMING_CONNECTED);
  if (wasStreaming && !isStreaming) changes.push_back(FeedbackMessage::ID_STREAMING_DISCONNECTED);
  if (wasConnectable && !isConnectable) changes.push_back(FeedbackMessage::ID_BRIDGE_DISCONNECTED);
  if (IdentityDiffers(oldBridge, newBridge)) changes.push_back(FeedbackMessage::ID_BRIDGE_CHANGED);
  if (GroupsDiffer(oldBridge, newBridge)) changes.push_back(FeedbackMessage::ID_GROUPLIST_UPDATED);
  if (LightsDiffer(oldBridge, newBridge)) changes.push_back(FeedbackMessage::ID_LIGHTS_UPDATED);
  if (!isStreaming && GroupLightStateDiffers(oldBridge, newBridge)) {
    changes.push_back(FeedbackMessage::ID_GROUP_LIGHTSTATE_UPDATED);
  }
  return changes;
}

}  // namespace huestream

#pragma once

#include <vector>

#include "client/connect/FeedbackMessage.h"
#include "client/model/Bridge.h"

namespace huestream {

// What changed from `oldBridge` to `newBridge`, as change message ids in a fixed order:
// connected, streaming connected, streaming disconnected, disconnected, identity changed, group
// list updated, lights updated, group light state updated (this last only while not streaming).
std::vector<FeedbackMessage::Id> ListBridgeChanges(const Bridge& oldBridge, const Bridge& newBridge);

}  // namespace huestream

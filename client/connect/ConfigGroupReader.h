#pragma once

#include "client/model/Bridge.h"
#include "client/model/Json.h"

namespace huestream {

// Reads the entertainment groups of a bridge's full configuration (its "groups", "lights",
// "scenes" and "config" members) into a new group list for the bridge: each group with its
// lights at their positions, whether and for whom it streams, its proxy light, whether any
// light is on, the mean brightness of its reachable lights and its scenes. Never throws, whatever
// the reply holds.
class ConfigGroupReader {
 public:
  static void ReadGroups(const JsonNode& root, Bridge* bridge);
};

}  // namespace huestream

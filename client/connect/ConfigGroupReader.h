#pragma once

#include "client/model/Bridge.h"
#include "client/model/Json.h"

namespace huestream {

// Reads the entertainment groups of a bridge's full configuration (its "groups", "lights",
// "scenes" and "config" members) into a new group list for the bridge: each group with its
// lights at their positions, whether and for whom it streams, its proxy light, whether any
// light is on, the mean brightness of its reachable lights and its scenes. Never throws, whatever
// the reply holds. Keeps what StoredBounds.h allows: the first groups in the reply's order, the first
// lights of each and the first scenes of them all; a group, light or scene whose id is longer than a
// stored text is passed by.
class ConfigGroupReader {
 public:
  static void ReadGroups(const JsonNode& root, Bridge* bridge);
};

}  // namespace huestream

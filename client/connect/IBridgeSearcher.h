#pragma once

#include <functional>
#include <memory>

#include "client/model/Bridge.h"

namespace huestream {

using BridgeSearchCallback = std::function<void(BridgeListPtr)>;

// One search for bridges on the local network.
class IBridgeSearcher {
 public:
  virtual ~IBridgeSearcher() = default;
  // The callback gets exactly one list per search, on a discovery thread; empty when the search
  // failed or was stopped. `bruteForce` adds the scan of the local subnet.
  virtual void Search(bool bruteForce, BridgeSearchCallback callback) = 0;
  virtual void Search(BridgeSearchCallback callback) = 0;
  virtual void Abort() = 0;
};

}  // namespace huestream

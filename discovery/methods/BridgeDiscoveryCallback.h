/*
 * Adapts a std::function to the callback interface, so a lambda can serve where a callback object
 * is expected.
 */
#pragma once

#include <functional>
#include <utility>

#include "discovery/methods/IBridgeDiscoveryCallback.h"

namespace discovery {

// Forwards a result to a function.
class BridgeDiscoveryCallback : public IBridgeDiscoveryCallback {
 public:
  using Function = std::function<void(const BridgeDiscoveryResultList&, BridgeDiscoveryReturnCode)>;
  explicit BridgeDiscoveryCallback(Function function) : function_(std::move(function)) {}
  void operator()(const BridgeDiscoveryResultList& results, BridgeDiscoveryReturnCode code) override {
    // Calling an empty std::function throws, so without a function the result is dropped.
    if (function_) {
      function_(results, code);
    }
  }

 private:
  Function function_;
};

}  // namespace discovery

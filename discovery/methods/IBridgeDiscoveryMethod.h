#pragma once

#include <functional>
#include <memory>

#include "discovery/methods/BridgeDiscoveryClassType.h"
#include "discovery/methods/IBridgeDiscoveryCallback.h"

namespace discovery {

// One discovery method for one search.
class IBridgeDiscoveryMethod {
 public:
  using ResultFunction = std::function<void(const BridgeDiscoveryResultList&)>;

  virtual ~IBridgeDiscoveryMethod() = default;
  // Starts the method; the outcome reaches `callback` on the dispatcher thread.
  virtual void search(const std::shared_ptr<IBridgeDiscoveryCallback>& callback) = 0;
  [[nodiscard]] virtual bool is_searching() = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual BridgeDiscoveryClassType get_class_type() const = 0;
  // Makes and runs the method's job; true when it started.
  virtual bool start_job(ResultFunction on_results) = 0;
};

}  // namespace discovery

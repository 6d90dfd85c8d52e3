#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/model/Bridge.h"
#include "client/storage/IBridgeStorageAccessor.h"

namespace huestream {

// Which configuration of a bridge to read: the small one needs no user, the full one does.
enum class ConfigType : int32_t { Small = 0, Full = 1 };

using ConfigRetrieverCallback = std::function<void(OperationResult, std::shared_ptr<Bridge>)>;

// Reads a bridge's configuration into the bridge object, one request at a time.
class IConfigRetriever {
 public:
  virtual ~IConfigRetriever() = default;
  // Starts the download and returns at once. The callback is called exactly once per accepted
  // call, on the HTTP completion thread, with the same bridge changed in place; a call made
  // while the previous one runs is ignored.
  virtual void Execute(std::shared_ptr<Bridge> bridge, ConfigRetrieverCallback callback) = 0;
};

}  // namespace huestream

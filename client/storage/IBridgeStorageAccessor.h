#pragma once

#include <functional>
#include <memory>

#include "client/storage/HueStreamData.h"

namespace huestream {

enum OperationResult : int32_t { OPERATION_SUCCESS = 0, OPERATION_FAILED = 1 };

using BridgesLoadCallback = std::function<void(OperationResult, std::shared_ptr<HueStreamData>)>;
using BridgesSaveCallback = std::function<void(OperationResult)>;

// Loads and saves the bridge file. Both do their work on the caller's thread and call the
// callback exactly once before they return.
class IBridgeStorageAccessor {
 public:
  virtual ~IBridgeStorageAccessor() = default;
  // Always delivers a data object: a fresh one with one empty bridge when the file cannot be read.
  virtual void Load(BridgesLoadCallback callback) = 0;
  virtual void Save(std::shared_ptr<HueStreamData> data, BridgesSaveCallback callback) = 0;
};

}  // namespace huestream

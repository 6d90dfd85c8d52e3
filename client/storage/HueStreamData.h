#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/config/BridgeSettings.h"
#include "client/model/Bridge.h"
#include "client/model/Serializable.h"

namespace huestream {

// The content of the bridge file: the known bridges, oldest first; the last one is the active
// bridge, the one the client connects to. Whenever the active bridge is asked for, the list holds
// at least one bridge.
//
// Threads: no lock; the connection procedure owns it and changes it on its own thread.
class HueStreamData : public Serializable {
 public:
  using Serializable::Deserialize;
  using Serializable::Serialize;

  explicit HueStreamData(std::shared_ptr<BridgeSettings> settings);

  std::shared_ptr<Bridge> GetActiveBridge();
  // An invalid active bridge is replaced; a stored bridge of the same id leaves its place.
  void SetActiveBridge(std::shared_ptr<Bridge> bridge);
  bool RemoveBridge(const std::shared_ptr<Bridge>& bridge);
  // The valid bridges, the active one first.
  BridgeListPtr GetValidBridges() const;
  // A new list holding one empty bridge.
  void Clear();
  // The active bridge is forgotten; a new empty one takes its place.
  void ResetActiveBridge();
  // Recognises a stored, valid and authorised bridge among the found ones by its id, gives it
  // the found address and makes it the active bridge.
  bool ActivateKnownBridge(const BridgeList& found);

  const BridgeListPtr& GetBridges() const { return bridges_; }

  void Serialize(JsonNode* node) const override;
  void Deserialize(const JsonNode* node) override;
  std::string GetTypeName() const override { return "huestream.HueStreamData"; }

 private:
  int32_t version_ = 0;
  BridgeListPtr bridges_;
  std::shared_ptr<BridgeSettings> settings_;
};

}  // namespace huestream

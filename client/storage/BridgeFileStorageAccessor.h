#pragma once

#include <memory>
#include <string>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/storage/IBridgeStorageAccessor.h"

namespace huestream {

// The bridge file: the JSON text of the bridge data, its bytes scrambled with a fixed repeating
// 17-byte key. Scrambling only keeps the text from being read at a glance; it is not encryption.
// Reads the current document scrambled or plain (a plain one contains "ClientKey"), and the older
// document that held one bridge.
//
// Saving replaces the file in one step: a crash, a full disk or a failed write leaves the old
// file whole and reports OPERATION_FAILED. The folder is not created. Two clients saving at once
// each write a whole file; the last one wins.
class BridgeFileStorageAccessor : public IBridgeStorageAccessor {
 public:
  // `fileName` is a path in UTF-8.
  BridgeFileStorageAccessor(const std::string& fileName, std::shared_ptr<AppSettings> appSettings,
                            std::shared_ptr<BridgeSettings> bridgeSettings);

  void Load(BridgesLoadCallback callback) override;
  void Save(std::shared_ptr<HueStreamData> data, BridgesSaveCallback callback) override;

  // Scrambles or unscrambles: applying it twice gives the text back.
  static std::string Scramble(std::string text);

 private:
  std::string fileName_;
  std::shared_ptr<AppSettings> appSettings_;
  std::shared_ptr<BridgeSettings> settings_;
};

}  // namespace huestream

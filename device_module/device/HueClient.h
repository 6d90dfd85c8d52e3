#pragma once
// The bridge clients of the device module: the enumerator's and each device's are built the same way,
// apart from the application name, and count as connected by the same test.

#include <functional>
#include <memory>
#include <string>

#include "client/api/HueStream.h"

// Makes a client from its settings; the device and the enumerator take one in their constructor.
using HueClientMaker = std::function<std::shared_ptr<huestream::HueStream>(std::shared_ptr<huestream::Config>)>;

// The settings of a client: the application name, device name "PC", the storage key, language "en",
// region "US", streaming over DTLS and the given bridge file.
[[nodiscard]] std::shared_ptr<huestream::Config> MakeHueClientConfig(const std::string& appName,
                                                                     const std::string& bridgeFilePath);

// The real client.
[[nodiscard]] std::shared_ptr<huestream::HueStream> MakeHueClient(std::shared_ptr<huestream::Config> config);

// A connection counts when the procedure ended streaming and the bridge is ready or streaming.
[[nodiscard]] bool IsConnectedForStreaming(huestream::HueStream& client);

// Holds the client's mixer lock for its lifetime.
class MixerLock {
 public:
  explicit MixerLock(huestream::HueStream& client) : client_(client) { client_.LockMixer(); }
  MixerLock(const MixerLock&) = delete;
  MixerLock& operator=(const MixerLock&) = delete;
  ~MixerLock() { client_.UnlockMixer(); }

 private:
  huestream::HueStream& client_;
};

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

// Connects the client of `owner` (a device or an enumerator) in its turn with the other clients of the
// process that stream the group of its bridge file (StreamHolders), claiming the group as it starts;
// `stopFirst` first stops the client's own stream, within the same turn. True when connected for
// streaming; otherwise the claim is withdrawn.
[[nodiscard]] bool ConnectInTurn(huestream::HueStream& client, const void* owner, bool stopFirst = false);

// Ends the streaming of `owner`'s client: when it holds its group, the group is switched off; when another
// client of the process claimed the group after it, only this side ends and the group streams on for that
// one. The client stays.
void StopOrLeaveStream(huestream::HueStream& client, const void* owner);

// As StopOrLeaveStream, then shuts the client down. Never throws: each step is tried on its own, so that a
// failing one does not leave the client's threads running.
void EndClient(huestream::HueStream& client, const void* owner) noexcept;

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

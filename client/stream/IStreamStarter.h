#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace huestream {

class Bridge;

// Switches streaming of an entertainment group on and off through the bridge's REST interface.
class IStreamStarter {
 public:
  virtual ~IStreamStarter() = default;

  // Streaming on for the selected group. `mode` says how far to go when the bridge is busy:
  // 0 one request only; 1 off and on once more; 2 first also switch off the first group that
  // another user streams to.
  virtual bool Start(int32_t mode) = 0;
  virtual bool Start(bool force) = 0;
  // Streaming off for the selected group.
  virtual void Stop() = 0;
  // Streaming off for the group of that id.
  virtual bool DeactivateGroup(const std::string& groupId) = 0;
};

// Makes the starters that a stream uses, one per operation.
class IStreamFactory {
 public:
  virtual ~IStreamFactory() = default;
  virtual std::shared_ptr<IStreamStarter> CreateStreamStarter(std::shared_ptr<Bridge> bridge) = 0;
  // Ends the requests in flight of the starters made so far; they finish as failures. Starters made
  // later send as usual. A factory whose starters send nothing has nothing to end.
  virtual void EndRequests() {}
};

}  // namespace huestream

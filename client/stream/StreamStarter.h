#pragma once

#include <memory>
#include <string>

#include "client/connect/IBridgeHttpClient.h"
#include "client/stream/IStreamStarter.h"

namespace huestream {

// Activates and deactivates streaming for one bridge, and reads the bridge's answer into the
// bridge record: no answer marks its address invalid, error 1 unauthorises it, 3 or 6 remove
// the group that was asked about, 307 marks it busy. Requests are synchronous, on the calling
// thread.
class StreamStarter : public IStreamStarter {
 public:
  StreamStarter(std::shared_ptr<Bridge> bridge, std::shared_ptr<IBridgeHttpClient> http);

  bool Start(int32_t mode) override;
  bool Start(bool force) override;
  void Stop() override;
  bool DeactivateGroup(const std::string& groupId) override;

  // The activation body: {"stream":{"active":true}} or false, without white space.
  static std::string ActivationBody(bool active);

 private:
  bool SetStreamActive(const std::string& url, const std::string& groupId, bool active);
  bool SetSelectedGroupStreamActive(bool active);
  // `groupId` is the group that the request was about; a "gone" error removes that one.
  bool ParseResponse(const HttpRequestInfo& request, const std::string& groupId);

  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<IBridgeHttpClient> http_;
};

// Makes each starter over a new bridge HTTP client of its own.
class StreamFactory : public IStreamFactory {
 public:
  std::shared_ptr<IStreamStarter> CreateStreamStarter(std::shared_ptr<Bridge> bridge) override;
};

}  // namespace huestream

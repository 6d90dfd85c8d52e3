#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/connect/IBridgeHttpClient.h"
#include "client/stream/IStreamStarter.h"

namespace huestream {

// Activates and deactivates streaming for one bridge, and reads the bridge's answer into the
// bridge record: no answer marks its address invalid, error 1 unauthorises it, 3 or 6 remove
// the group that was asked about, 307 marks it busy. Requests are synchronous, on the calling
// thread. Switching streaming off waits at most the connect time-out (15 s) for the answer, so that
// a bridge that answers slowly on purpose cannot hold a stream's stop, or a release.
class StreamStarter : public IStreamStarter {
 public:
  StreamStarter(std::shared_ptr<Bridge> bridge, std::shared_ptr<IBridgeHttpClient> http);

  bool Start(int32_t mode) override;
  bool Start(bool force) override;
  void Stop() override;
  bool DeactivateGroup(const std::string& groupId) override;

  // The activation body: {"stream":{"active":true}} or false, without white space.
  static std::string ActivationBody(bool active);
  // How long switching streaming off waits for the bridge's answer.
  static constexpr std::chrono::seconds kDeactivationWait{15};

 private:
  bool SetStreamActive(const std::string& url, const std::string& groupId, bool active);
  bool SetSelectedGroupStreamActive(bool active);
  // `groupId` is the group that the request was about; a "gone" error removes that one.
  bool ParseResponse(const HttpRequestInfo& request, const std::string& groupId);

  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<IBridgeHttpClient> http_;
};

// Makes each starter over a new bridge HTTP client of its own, and keeps track of those clients
// while their starters live, so that EndRequests reaches them.
class StreamFactory : public IStreamFactory {
 public:
  std::shared_ptr<IStreamStarter> CreateStreamStarter(std::shared_ptr<Bridge> bridge) override;
  void EndRequests() override;

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<IHttpClient>> clients_;
};

}  // namespace huestream

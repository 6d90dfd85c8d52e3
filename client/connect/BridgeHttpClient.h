#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "client/connect/IBridgeHttpClient.h"

namespace huestream {

// The one way the client's workers reach a bridge. Over HTTPS the bridge must present a
// certificate for its own id (lower case) that leads to the maker's roots or is the certificate
// pinned for it; a bridge met over HTTPS for the first time is trusted once, and the last
// certificate of the chain it presented is pinned into its record.
class BridgeHttpClient : public IBridgeHttpClient {
 public:
  explicit BridgeHttpClient(std::shared_ptr<IHttpClient> httpClient);

  // The longest reply taken of a bridge but for its whole configuration (a GET of the user's URL):
  // its small configuration, a pairing and a switch of streaming or lights answer in a few hundred
  // bytes.
  static constexpr size_t kMaxSmallReplyBytes = 64 * 1024;

  void ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method, const std::string& url,
                          const std::string& body, HttpResponseFunction callback) override;
  std::shared_ptr<HttpRequestInfo> ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method,
                                                      const std::string& url, const std::string& body) override;
  std::shared_ptr<HttpRequestInfo> ExecuteHttpRequestWithin(std::chrono::milliseconds limit,
                                                            std::shared_ptr<Bridge> bridge, const std::string& method,
                                                            const std::string& url, const std::string& body) override;

 private:
  std::shared_ptr<HttpRequestInfo> BuildRecord(const Bridge& bridge, const std::string& method, const std::string& url,
                                               const std::string& body) const;
  void Start(const std::shared_ptr<Bridge>& bridge, const std::shared_ptr<HttpRequestInfo>& record,
             HttpResponseFunction callback);

  std::shared_ptr<IHttpClient> httpClient_;
};

}  // namespace huestream

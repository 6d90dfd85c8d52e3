#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "client/connect/IHttpClient.h"
#include "client/model/Bridge.h"

namespace huestream {

// Sends REST requests to one bridge, with its certificate pinned over HTTPS.
class IBridgeHttpClient {
 public:
  virtual ~IBridgeHttpClient() = default;

  // Starts the request and returns at once; `callback` gets the outcome on the transport's
  // thread. Nothing is sent, and the callback is never called, for an empty bridge pointer.
  virtual void ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method, const std::string& url,
                                  const std::string& body, HttpResponseFunction callback) = 0;
  // Sends the request and waits for it; the finished record, or an empty pointer for an empty
  // bridge pointer.
  virtual std::shared_ptr<HttpRequestInfo> ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method,
                                                              const std::string& url, const std::string& body) = 0;
  // As the waiting form, but waits at most `limit`: a request still running then is ended, and its
  // record comes back finished as a failure. A client whose answers come at once may keep this default.
  virtual std::shared_ptr<HttpRequestInfo> ExecuteHttpRequestWithin(std::chrono::milliseconds /*limit*/,
                                                                    std::shared_ptr<Bridge> bridge,
                                                                    const std::string& method, const std::string& url,
                                                                    const std::string& body) {
    return ExecuteHttpRequest(std::move(bridge), method, url, body);
  }
};

}  // namespace huestream

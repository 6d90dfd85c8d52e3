#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/connect/HttpRequestInfo.h"
#include "support/http/HttpRequest.h"

namespace huestream {

// What a request's outcome is handed to: the transport's error record and the answer.
using HttpResponseFunction = std::function<void(const support::HttpRequestError&, const support::IHttpResponse&)>;

// Carries out REST request records. The client has one implementation, HttpClient.
class IHttpClient {
 public:
  // The transport's request object, as the client makes it.
  using HttpRequest = support::HttpRequest;

  virtual ~IHttpClient() = default;

  // Sends the record and waits until it finished; the record then holds the outcome.
  virtual void Execute(std::shared_ptr<HttpRequestInfo> request) = 0;
  // Sends the record and returns at once. `response` (may be empty) runs on the transport's
  // thread before the record is marked finished; for a request that the transport refuses, on
  // the caller's thread before this returns.
  virtual void ExecuteAsync(std::shared_ptr<HttpRequestInfo> request, HttpResponseFunction response) = 0;
  // Ends every request in flight, and every later one at once: each finishes as a failure, its
  // response function told HttpErrorCode::Cancelled. For an owner that is shutting down, so that no
  // peer, however slow, holds it.
  virtual void Close() = 0;
  // A bare request object with these settings; nothing is sent.
  virtual std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& url, int connectTimeout, int receiveTimeout,
                                                         int requestTimeout, bool enableLogging, int type) = 0;
};

}  // namespace huestream

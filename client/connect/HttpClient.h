#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "client/connect/IHttpClient.h"

namespace huestream {

// Turns request records into transport requests and keeps track of those still running.
//
// Destroying or closing the client cancels every running request, and a record's own Cancel ends its
// request alone; a cancelled record is still finished (with Success false), so nobody waits for it
// forever. A request that the transport does not take fails at once, on the caller's thread, as a
// request without an answer does. Completion handlers share the client's state, so a handler that
// arrives after the client is gone touches nothing freed.
class HttpClient : public IHttpClient {
 public:
  HttpClient();
  ~HttpClient() override;

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void Execute(std::shared_ptr<HttpRequestInfo> request) override;
  void ExecuteAsync(std::shared_ptr<HttpRequestInfo> request, HttpResponseFunction response) override;
  void Close() override;
  std::shared_ptr<HttpRequest> CreateHttpRequest(const std::string& url, int connectTimeout, int receiveTimeout,
                                                 int requestTimeout, bool enableLogging, int type) override;

  // The fixed time-outs of every request, in seconds.
  static constexpr int kConnectTimeoutSeconds = 15;
  static constexpr int kReceiveTimeoutSeconds = 30;
  static constexpr int kRequestTimeoutSeconds = 300;

 private:
  struct State {
    std::mutex mutex;
    bool stopped = false;
    bool closed = false;  // every request fails at once
    std::vector<std::shared_ptr<HttpRequest>> inFlight;
  };

  std::shared_ptr<State> state_;
};

}  // namespace huestream

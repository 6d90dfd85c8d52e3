#include "client/connect/HttpClient.h"

#include <algorithm>

#include "support/OperationalQueue.h"
#include "support/QueueExecutor.h"
#include "support/ThreadPool.h"

namespace huestream {

namespace {

// Request objects are destroyed here, never inside their own completion. Made at the first
// completion; its jobs run on the global pool, so it owns no thread.
support::QueueExecutor& DeliveryQueue() {
  static support::QueueExecutor executor(support::OperationalQueue::create());
  return executor;
}

}  // namespace

HttpClient::HttpClient() : state_(std::make_shared<State>()) {}

HttpClient::~HttpClient() {
  for (;;) {
    std::vector<std::shared_ptr<HttpRequest>> moved;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stopped = true;
      moved.swap(state_->inFlight);
    }
    if (moved.empty()) {
      break;
    }
    // A cancelled request still completes once, with a cancelled error, which finishes its
    // record: a caller blocked in Execute is released.
    for (auto& request : moved) {
      request->cancel();
    }
    moved.clear();
  }
}

void HttpClient::Execute(std::shared_ptr<HttpRequestInfo> request) {
  if (!request) {
    return;
  }
  ExecuteAsync(request, HttpResponseFunction());
  request->WaitUntilFinished();
}

void HttpClient::ExecuteAsync(std::shared_ptr<HttpRequestInfo> request, HttpResponseFunction response) {
  if (!request) {
    return;
  }
  std::shared_ptr<support::ThreadPool> pool = support::ThreadPool::global();
  if (!pool) {
    return;
  }

  support::HttpCompletion completion;
  // The transport did not take the request (it is stopping, or could not start its thread): it fails
  // as an unanswered request does, so that a caller who waits for the answer, a worker of the
  // connection procedure among them, hears of it instead of waiting for ever.
  support::HttpRequestError refusal(support::HttpErrorCode::TransferFailed, "the request could not start");
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopped || !request->TryStart()) {
      return;
    }

    std::shared_ptr<HttpRequest> httpRequest;
    if (state_->closed) {
      refusal = support::HttpRequestError(support::HttpErrorCode::Cancelled, "the HTTP client is closed");
    } else {
      httpRequest = CreateHttpRequest(request->GetUrl(), kConnectTimeoutSeconds, kReceiveTimeoutSeconds,
                                      kRequestTimeoutSeconds, true, 0);
      if (!request->GetToken().empty()) {
        httpRequest->set_bearer_token(request->GetToken());
      }
      httpRequest->set_ssl_verification(request->GetSslVerificationEnabled());
      httpRequest->set_expected_common_name(request->GetExpectedCommonName());
      httpRequest->set_trusted_certificates(request->GetTrustedCertificates());
      httpRequest->set_max_reply_bytes(request->GetMaxReplyBytes());
    }

    std::weak_ptr<HttpRequest> weakRequest = httpRequest;
    completion = [weakRequest, request, response = std::move(response), pool, state = state_](
                     const support::HttpRequestError& error, const support::IHttpResponse& answer) {
      request->SetSuccess(false);
      if (error.get_code() == 0) {
        request->SetResponse(answer.get_body());
        request->SetStatusCode(answer.get_status_code());
        request->SetSuccess(true);
      }
      if (response) {
        response(error, answer);
      }
      request->SetFinished();

      std::lock_guard<std::mutex> stateLock(state->mutex);
      auto self = weakRequest.lock();
      auto found = std::find(state->inFlight.begin(), state->inFlight.end(), self);
      if (self && found != state->inFlight.end()) {
        state->inFlight.erase(found);
        DeliveryQueue().execute([doomed = std::move(self)]() mutable { doomed.reset(); });
      }
    };

    if (httpRequest) {
      request->SetCanceller([weakRequest] {
        if (auto running = weakRequest.lock()) {
          running->cancel();
        }
      });
      if (httpRequest->send(request->GetMethod(), request->GetBody(), completion)) {
        state_->inFlight.push_back(std::move(httpRequest));
        return;
      }
    }
  }
  completion(refusal, support::HttpResponse());
}

void HttpClient::Close() {
  std::vector<std::shared_ptr<HttpRequest>> running;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    // Each stays in the list until its completion hands it to the delivery queue.
    running = state_->inFlight;
  }
  for (auto& request : running) {
    request->cancel();
  }
}

std::shared_ptr<IHttpClient::HttpRequest> HttpClient::CreateHttpRequest(const std::string& url, int connectTimeout,
                                                                        int receiveTimeout, int requestTimeout,
                                                                        bool enableLogging, int /*type*/) {
  return std::make_shared<HttpRequest>(url, connectTimeout, receiveTimeout, requestTimeout, enableLogging);
}

}  // namespace huestream

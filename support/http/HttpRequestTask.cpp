/*
 * Wraps one HttpRequest as a job task. execute() builds the request from the options and sends it;
 * the completion stores the result in the shared Outcome and then calls done(), after which the
 * getters return copies of it. Outcome has its own mutex because the transport's thread writes it
 * while other threads may read it.
 */
#include "support/http/HttpRequestTask.h"

#include <utility>

#include "support/http/HttpRequest.h"

namespace support {

// Written by the completion on the transport's thread, read by the job's owner
// after the job's completion; shared, because a stopped task may be gone
// before a cancelled request reports.
struct HttpRequestTask::Outcome {
  mutable std::mutex mutex;
  // Until a result is stored, get_error() reports a cancellation, not code 0, which would mean
  // that an answer arrived.
  HttpRequestError error{HttpErrorCode::Cancelled, "not sent"};
  HttpResponse response;
};

HttpRequestTask::HttpRequestTask(std::string method, std::string url, std::string body, HttpRequestOptions options)
    : method_(std::move(method)),
      url_(std::move(url)),
      body_(std::move(body)),
      options_(std::move(options)),
      outcome_(std::make_shared<Outcome>()) {}

HttpRequestTask::~HttpRequestTask() = default;  // the request's destructor cancels

void HttpRequestTask::execute(std::function<void()> done) {
  request_ = std::make_unique<HttpRequest>(url_, options_.connect_timeout_seconds, options_.receive_timeout_seconds,
                                           options_.request_timeout_seconds, true);
  request_->set_ssl_verification(options_.verify_ssl);
  if (options_.use_proxy) request_->set_proxy(options_.proxy_host, options_.proxy_port);
  request_->set_max_reply_bytes(options_.max_reply_bytes);
  // Captures the outcome and done but not this, so it can still run after the task is destroyed.
  auto completion = [outcome = outcome_, done](const HttpRequestError& error, const IHttpResponse& response) {
    {
      std::lock_guard lock(outcome->mutex);
      outcome->error = error;
      outcome->response =
          HttpResponse(response.get_status_code(), response.get_body(), response.get_certificate_chain());
    }
    // Called after the lock is released: done() may read get_error() or get_response(), which lock
    // the same mutex.
    done();
  };
  // When send() returns false the completion is never called, so the failure is stored and done()
  // called here, on the caller's thread and before execute() returns.
  if (!request_->send(method_, body_, completion)) {
    {
      std::lock_guard lock(outcome_->mutex);
      outcome_->error = HttpRequestError(HttpErrorCode::Cancelled, "the request could not start");
    }
    done();
  }
}

void HttpRequestTask::stop() {
  // Before execute() there is no request, and stopping does nothing.
  if (request_) request_->cancel();
}

HttpRequestError HttpRequestTask::get_error() const {
  std::lock_guard lock(outcome_->mutex);
  return outcome_->error;
}

HttpResponse HttpRequestTask::get_response() const {
  std::lock_guard lock(outcome_->mutex);
  return outcome_->response;
}

}  // namespace support

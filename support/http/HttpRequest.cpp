/*
 * Keeps the settings of a request and, on send(), copies them into a new HttpExchange that goes to
 * the transport. From then on the two sides share only that exchange: the transport marks it
 * completed, and is_running(), cancel() and the next send() look at it through exchange_. mutex_
 * guards the settings that can change and exchange_; the constructor's values are const and need
 * no lock.
 */
#include "support/http/HttpRequest.h"

#include <algorithm>
#include <utility>

#include "support/http/HttpExchange.h"
#include "support/http/HttpTransport.h"

namespace support {

HttpRequest::HttpRequest(std::string url, int connectTimeout, int receiveTimeout, int requestTimeout,
                         bool loggingEnabled)
    : url_(std::move(url)),
      connectTimeout_(connectTimeout),
      receiveTimeout_(receiveTimeout),
      requestTimeout_(requestTimeout),
      loggingEnabled_(loggingEnabled) {}

HttpRequest::~HttpRequest() { cancel(); }

void HttpRequest::set_bearer_token(std::string token) {
  std::lock_guard lock(mutex_);
  bearerToken_ = std::move(token);
}

void HttpRequest::set_ssl_verification(bool enabled) {
  std::lock_guard lock(mutex_);
  verifySsl_ = enabled;
}

void HttpRequest::set_expected_common_name(std::string name) {
  std::lock_guard lock(mutex_);
  expectedCommonName_ = std::move(name);
}

void HttpRequest::set_trusted_certificates(std::vector<std::string> pemCertificates) {
  std::lock_guard lock(mutex_);
  trustedCertificates_ = std::move(pemCertificates);
}

void HttpRequest::set_proxy(std::string host, int port) {
  std::lock_guard lock(mutex_);
  proxyHost_ = std::move(host);
  proxyPort_ = port;
}

void HttpRequest::set_max_reply_bytes(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  maxReplyBytes_ = std::min(bytes, kMaxHttpReplyBytes);
}

bool HttpRequest::send(std::string method, std::string body, HttpCompletion completion) {
  std::lock_guard lock(mutex_);
  // The transport sets completed just before it calls the completion, so a completion may already
  // send again through this same object.
  if (exchange_ && !exchange_->completed) return false;
  auto exchange = std::make_shared<HttpExchange>();
  exchange->method = std::move(method);
  // Copied, not moved, so that the same settings serve a later send() and setters cannot alter a
  // request under way.
  exchange->url = url_;
  exchange->body = std::move(body);
  exchange->connectTimeout = connectTimeout_;
  exchange->receiveTimeout = receiveTimeout_;
  exchange->requestTimeout = requestTimeout_;
  exchange->loggingEnabled = loggingEnabled_;
  exchange->bearerToken = bearerToken_;
  exchange->verifySsl = verifySsl_;
  exchange->expectedCommonName = expectedCommonName_;
  exchange->trustedCertificates = trustedCertificates_;
  exchange->proxyHost = proxyHost_;
  exchange->proxyPort = proxyPort_;
  exchange->maxReplyBytes = maxReplyBytes_;
  exchange->completion = std::move(completion);
  // The transport never calls the completion inside submit(), so holding the
  // lock here cannot deadlock with a completion that uses this object.
  if (!HttpTransport::instance().submit(exchange)) return false;
  // Stored only once the transport has accepted it: after a refused send(), is_running() stays
  // false and cancel() finds no new exchange to end.
  exchange_ = std::move(exchange);
  return true;
}

void HttpRequest::cancel() {
  // The copy keeps the exchange alive after the lock is released, so the transport is called
  // without holding mutex_, even if another thread's send() replaces exchange_ meanwhile.
  std::shared_ptr<HttpExchange> exchange;
  {
    std::lock_guard lock(mutex_);
    exchange = exchange_;
  }
  if (exchange) HttpTransport::instance().cancel(exchange);
}

bool HttpRequest::is_running() const {
  std::lock_guard lock(mutex_);
  return exchange_ && !exchange_->completed;
}

}  // namespace support

#pragma once
// One HTTP or HTTPS request, carried out by the process-wide HTTP transport: a
// single thread on which every request of the process runs side by side.
//
// Rules that hold for every request:
// - Only http and https; redirects are not followed; proxy settings of the
//   environment are ignored (only set_proxy() sends through a proxy).
// - A reply body beyond the request's cap (kMaxHttpReplyBytes unless it sets
//   a smaller one) ends the request with an error.
// - So do more bytes on the wire than about twice that cap (the head, chunk
//   sizes and extensions, trailers; over TLS every byte of every record,
//   padding and records that carry no data included): a peer cannot keep a
//   request busy with bytes that carry no body.
// - With verification on, the server's chain must lead to one of the trusted
//   certificates, or to the system's root store when none were given. A
//   trusted certificate that the server presents as its own is accepted as it
//   stands, even when it is not self-signed (a pinned certificate).
// - With verification on and an expected common name, the server's
//   certificate must carry that name, not the host of the URL; the name and
//   the chain are checked before any byte of the request is sent. The URL's
//   host is still what is connected to and what the Host header names.
// - Every HTTPS request shakes hands on a new connection, so that its own
//   certificate rules apply and its server's chain is seen.
// - URLs are logged without their path beyond the first segment, so the user
//   name in a bridge's URLs never reaches a log line; URLs that carry user
//   information are refused.
//
// Threads: every operation may be called from any thread, also from inside a
// completion. The transport is a process service (support/ProcessServices.h):
// whoever sends requests holds a ServiceHandle meanwhile (a client, a discovery
// front, a test). When the last handle is released, requests still running
// complete as cancelled and the transport's thread ends.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http/HttpRequestError.h"
#include "support/http/IHttpResponse.h"

namespace support {

struct HttpExchange;

// Receives the outcome: an error code 0 with the server's answer, or an error
// with an empty response. Runs on the transport's thread; it may start new
// requests and destroy request objects, this one included. It must not block
// for long: every other request waits meanwhile.
using HttpCompletion = std::function<void(const HttpRequestError&, const IHttpResponse&)>;

class HttpRequest {
 public:
  // Time-outs in seconds, each off when 0 or less: `connectTimeout` until the
  // connection (TLS included) stands, `receiveTimeout` for a pause in which no
  // byte arrives, `requestTimeout` for the whole request. `loggingEnabled`
  // logs the start and any failure of each request.
  HttpRequest(std::string url, int connectTimeout, int receiveTimeout, int requestTimeout, bool loggingEnabled);
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  // Cancels a running request (see cancel()) and returns without waiting.
  ~HttpRequest();

  // Sent as "Authorization: Bearer <token>"; an empty token sends no header.
  void set_bearer_token(std::string token);
  // On by default.
  void set_ssl_verification(bool enabled);
  // The name that the server's certificate must carry (with verification on).
  void set_expected_common_name(std::string name);
  // PEM texts, each one certificate; empty: the system's root store.
  void set_trusted_certificates(std::vector<std::string> pemCertificates);
  // An HTTP proxy to send through; an empty host sends directly.
  void set_proxy(std::string host, int port);
  // The largest reply body accepted; a larger cap than kMaxHttpReplyBytes
  // (the default) counts as kMaxHttpReplyBytes.
  void set_max_reply_bytes(std::size_t bytes);

  // Starts the request with the settings made so far; later setter calls
  // affect only a later send(). When it returns true, the completion is called
  // exactly once, on the transport's thread, also when the request is
  // cancelled; never inside send(). False, and no completion, while an earlier
  // send() of this object has not reached its completion, or when the
  // transport is stopping or cannot start.
  bool send(std::string method, std::string body, HttpCompletion completion);

  // Ends a running request early. Its completion, when it has not been called
  // yet, is then called once with HttpErrorCode::Cancelled, soon and on the
  // transport's thread, possibly after cancel() has returned and after this
  // object is gone: a completion must hold what it uses. Does nothing when
  // nothing runs. Never blocks.
  void cancel();

  // True from send() until the completion is called.
  [[nodiscard]] bool is_running() const;

 private:
  const std::string url_;
  const int connectTimeout_;
  const int receiveTimeout_;
  const int requestTimeout_;
  const bool loggingEnabled_;

  mutable std::mutex mutex_;
  std::string bearerToken_;
  bool verifySsl_ = true;
  std::string expectedCommonName_;
  std::vector<std::string> trustedCertificates_;
  std::string proxyHost_;
  int proxyPort_ = 0;
  std::size_t maxReplyBytes_ = kMaxHttpReplyBytes;
  std::shared_ptr<HttpExchange> exchange_;
};

}  // namespace support

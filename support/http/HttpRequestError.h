#pragma once
// Why a request ended without an answer. Code 0 means that an answer arrived,
// whatever its HTTP status: a 404 or a 500 is an answer, not an error here.

#include <string>
#include <utility>

namespace support {

enum class HttpErrorCode : int {
  None = 0,
  CouldNotConnect = 1,      // refused, unreachable, name not resolved
  Cancelled = 2,            // cancel(), the object's destruction or the transport's stop came first
  TimedOut = 3,             // connect, receive or whole-request time-out
  CertificateRejected = 4,  // chain not trusted, or the name does not match
  TlsFailed = 5,            // handshake failed for another reason
  ReplyTooLarge = 6,        // a body beyond the request's cap (kMaxHttpReplyBytes at most)
  InvalidRequest = 7,       // URL, scheme, method, token or name refused before sending
  TransferFailed = 8,       // connection lost, malformed reply, anything else
};

// Callers rely on these two values: the client ignores code 2 as "cancelled",
// so a refused connection must never carry it.
static_assert(static_cast<int>(HttpErrorCode::Cancelled) == 2);
static_assert(static_cast<int>(HttpErrorCode::CouldNotConnect) == 1);

class HttpRequestError {
 public:
  HttpRequestError() = default;
  HttpRequestError(HttpErrorCode code, std::string message)
      : code_(static_cast<int>(code)), message_(std::move(message)) {}

  // 0 when an answer arrived; otherwise one of HttpErrorCode.
  [[nodiscard]] int get_code() const { return code_; }
  [[nodiscard]] HttpErrorCode get_kind() const { return static_cast<HttpErrorCode>(code_); }
  // A description for logs, empty when there is no error. Holds no URL path.
  [[nodiscard]] const std::string& get_message() const { return message_; }
  [[nodiscard]] bool ok() const { return code_ == 0; }

 private:
  int code_ = 0;
  std::string message_;
};

}  // namespace support

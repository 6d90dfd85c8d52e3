#pragma once
// What came back for a request.

#include <string>
#include <utility>
#include <vector>

namespace support {

// The largest reply body that a request accepts, unless it sets a smaller cap
// of its own; a longer one is the error HttpErrorCode::ReplyTooLarge.
inline constexpr std::size_t kMaxHttpReplyBytes = 16u * 1024u * 1024u;

class IHttpResponse {
 public:
  virtual ~IHttpResponse() = default;

  // The HTTP status, 0 when no answer arrived.
  [[nodiscard]] virtual int get_status_code() const = 0;
  [[nodiscard]] virtual const std::string& get_body() const = 0;
  // The certificates that the server presented, as PEM texts, its own first and
  // then in the order it sent them. Also filled when verification was off;
  // empty over plain HTTP and whenever the request failed.
  [[nodiscard]] virtual const std::vector<std::string>& get_certificate_chain() const = 0;
};

class HttpResponse final : public IHttpResponse {
 public:
  HttpResponse() = default;
  HttpResponse(int statusCode, std::string body, std::vector<std::string> chain)
      : statusCode_(statusCode), body_(std::move(body)), chain_(std::move(chain)) {}

  [[nodiscard]] int get_status_code() const override { return statusCode_; }
  [[nodiscard]] const std::string& get_body() const override { return body_; }
  [[nodiscard]] const std::vector<std::string>& get_certificate_chain() const override { return chain_; }

 private:
  int statusCode_ = 0;
  std::string body_;
  std::vector<std::string> chain_;
};

}  // namespace support

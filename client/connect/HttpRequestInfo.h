#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/http/IHttpResponse.h"

namespace huestream {

// One REST request to a bridge: what goes out, what came back, and the means to wait for its end.
// Shared by pointer between the caller and the HTTP client.
//
// Threads: the outcome (Success, Response, StatusCode) is written by the HTTP completion before
// SetFinished, and read by the caller after WaitUntilFinished or IsFinished returned true. Started
// and Finished are guarded by the record's own mutex.
class HttpRequestInfo {
 public:
  static constexpr const char* kUrl = "Url";
  static constexpr const char* kMethod = "Method";
  static constexpr const char* kBody = "Body";
  static constexpr const char* kSuccess = "Success";
  static constexpr const char* kResponse = "Response";
  static constexpr const char* kStatusCode = "StatusCode";
  static constexpr const char* kToken = "Token";
  static constexpr const char* kCallback = "Callback";
  static constexpr const char* kRoundTripTime = "RoundTripTime";
  static constexpr const char* kConnectTimeout = "ConnectTimeout";
  static constexpr const char* kReceiveTimeout = "ReceiveTimeout";
  static constexpr const char* kRequestTimeout = "RequestTimeout";
  static constexpr const char* kLoggingEnabled = "LoggingEnabled";
  static constexpr const char* kSecurityLevel = "SecurityLevel";
  static constexpr const char* kSslVerificationEnabled = "SslVerificationEnabled";
  static constexpr const char* kExpectedCommonName = "ExpectedCommonName";
  static constexpr const char* kTrustedCertificates = "TrustedCertificates";
  static constexpr const char* kMaxReplyBytes = "MaxReplyBytes";

  HttpRequestInfo(std::string method, std::string url, std::string body = {});
  virtual ~HttpRequestInfo() = default;

  HttpRequestInfo(const HttpRequestInfo&) = delete;
  HttpRequestInfo& operator=(const HttpRequestInfo&) = delete;

  // Marks the request finished, wakes every waiter, then calls Callback (outside the lock).
  virtual void SetFinished();
  // Blocks until the request finished. Returns at once for a record that was never started: no
  // completion could ever come for it.
  virtual void WaitUntilFinished();
  virtual bool IsFinished();
  // True the first time only: a record is sent at most once.
  virtual bool TryStart();

  // As WaitUntilFinished, but for at most `limit`; true when the request finished by then.
  bool WaitFor(std::chrono::milliseconds limit);
  // Ends the request if it still runs: it finishes soon, as a failure. Any thread.
  void Cancel();
  // Set by the HTTP client that runs the request: how to end it.
  void SetCanceller(std::function<void()> canceller);

  const std::string& GetUrl() const { return url_; }
  void SetUrl(const std::string& url) { url_ = url; }
  const std::string& GetMethod() const { return method_; }
  void SetMethod(const std::string& method) { method_ = method; }
  const std::string& GetBody() const { return body_; }
  void SetBody(const std::string& body) { body_ = body; }
  bool GetSuccess() const { return success_; }
  void SetSuccess(bool success) { success_ = success; }
  const std::string& GetResponse() const { return response_; }
  void SetResponse(const std::string& response) { response_ = response; }
  int32_t GetStatusCode() const { return statusCode_; }
  void SetStatusCode(int32_t statusCode) { statusCode_ = statusCode; }
  const std::string& GetToken() const { return token_; }
  void SetToken(const std::string& token) { token_ = token; }
  const std::function<void()>& GetCallback() const { return callback_; }
  void SetCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  int32_t GetRoundTripTime() const { return roundTripTime_; }
  void SetRoundTripTime(int32_t value) { roundTripTime_ = value; }
  int32_t GetConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int32_t seconds) { connectTimeout_ = seconds; }
  int32_t GetReceiveTimeout() const { return receiveTimeout_; }
  void SetReceiveTimeout(int32_t seconds) { receiveTimeout_ = seconds; }
  int32_t GetRequestTimeout() const { return requestTimeout_; }
  void SetRequestTimeout(int32_t seconds) { requestTimeout_ = seconds; }
  bool GetLoggingEnabled() const { return loggingEnabled_; }
  void SetLoggingEnabled(bool enabled) { loggingEnabled_ = enabled; }
  int32_t GetSecurityLevel() const { return securityLevel_; }
  void SetSecurityLevel(int32_t level) { securityLevel_ = level; }
  bool GetSslVerificationEnabled() const { return sslVerificationEnabled_; }
  void SetSslVerificationEnabled(bool enabled) { sslVerificationEnabled_ = enabled; }
  const std::string& GetExpectedCommonName() const { return expectedCommonName_; }
  void SetExpectedCommonName(const std::string& name) { expectedCommonName_ = name; }
  const std::vector<std::string>& GetTrustedCertificates() const { return trustedCertificates_; }
  void SetTrustedCertificates(std::vector<std::string> certificates) { trustedCertificates_ = std::move(certificates); }
  // The longest reply body taken; a longer one ends the request as a transport failure. Never more
  // than the transport's own cap.
  size_t GetMaxReplyBytes() const { return maxReplyBytes_; }
  void SetMaxReplyBytes(size_t bytes) { maxReplyBytes_ = bytes; }

 private:
  std::string url_;
  std::string method_;
  std::string body_;
  bool success_ = false;
  std::string response_;
  int32_t statusCode_ = 0;
  std::string token_;
  std::function<void()> callback_;
  int32_t roundTripTime_ = 0;
  int32_t connectTimeout_ = 15;
  int32_t receiveTimeout_ = 30;
  int32_t requestTimeout_ = 300;
  bool loggingEnabled_ = true;
  int32_t securityLevel_ = 0;
  bool sslVerificationEnabled_ = true;
  std::string expectedCommonName_;
  std::vector<std::string> trustedCertificates_;
  size_t maxReplyBytes_ = support::kMaxHttpReplyBytes;

  std::mutex mutex_;
  std::condition_variable finishedCondition_;
  bool finished_ = false;
  bool started_ = false;
  std::function<void()> canceller_;
};

}  // namespace huestream

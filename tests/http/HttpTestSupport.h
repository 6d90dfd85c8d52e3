#pragma once
// Waiting for the completions of requests in tests, and reading what the TLS peers' wrapper
// (with-tls-peers.sh) made for them.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "support/http/HttpRequest.h"

namespace kvtest {

// An environment variable, or "" when it is not set.
inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The base64 body of a PEM text, without line breaks, so that texts from two encoders compare.
inline std::string PemBody(const std::string& pem) {
  std::string body;
  bool inside = false;
  std::size_t start = 0;
  while (start < pem.size()) {
    std::size_t end = pem.find('\n', start);
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.rfind("-----BEGIN", 0) == 0) {
      inside = true;
    } else if (line.rfind("-----END", 0) == 0) {
      inside = false;
    } else if (inside) {
      body += line;
    }
  }
  return body;
}

// Collects the completions of one request.
class CompletionProbe {
 public:
  // A completion that records into this probe (held through a shared pointer,
  // so it may run after the probe's owner has moved on).
  [[nodiscard]] support::HttpCompletion completion() {
    return [state = state_](const support::HttpRequestError& error, const support::IHttpResponse& response) {
      std::lock_guard lock(state->mutex);
      ++state->calls;
      state->error = error;
      state->response =
          support::HttpResponse(response.get_status_code(), response.get_body(), response.get_certificate_chain());
      state->changed.notify_all();
    };
  }

  // True when at least one completion arrived within `timeout`.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->calls > 0; });
  }

  [[nodiscard]] int calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }
  [[nodiscard]] support::HttpRequestError error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }
  [[nodiscard]] support::HttpResponse response() const {
    std::lock_guard lock(state_->mutex);
    return state_->response;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    support::HttpRequestError error;
    support::HttpResponse response;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kvtest

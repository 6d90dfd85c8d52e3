#pragma once
// Waiting for the completions of requests in tests.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/http/HttpRequest.h"

namespace kvtest {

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

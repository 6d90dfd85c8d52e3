/*
 * Stands in for the bridge's HTTP client in tests: a test queues replies and failures, runs a
 * worker and then looks at what was sent. Both request forms go through Next, which records the
 * request and takes the oldest answer, one for each request.
 */
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "client/connect/IBridgeHttpClient.h"

namespace huestream::testing {

// A bridge HTTP client that answers from a script, at once and on the calling thread, and
// records every request.
class ScriptedHttp : public IBridgeHttpClient {
 public:
  struct Answer {
    int transportError = 0;  // 0: the body arrived
    std::string body;
  };
  struct Sent {
    std::string method;
    std::string url;
    std::string body;
  };

  void Reply(std::string body) { script_.push_back({0, std::move(body)}); }
  void Fail(int transportError) { script_.push_back({transportError, {}}); }
  // Returns the live list without the lock, so read it only while no request is running.
  const std::vector<Sent>& sent() const { return sent_; }

  void ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method, const std::string& url,
                          const std::string& body, HttpResponseFunction callback) override {
    // A null bridge is dropped before Next: nothing is recorded, no answer is used up and the
    // callback does not run.
    if (!bridge) return;
    const Answer answer = Next(method, url, body);
    const support::HttpResponse response(answer.transportError == 0 ? 200 : 0, answer.body, {});
    const support::HttpRequestError error(static_cast<support::HttpErrorCode>(answer.transportError),
                                          answer.transportError == 0 ? "" : "scripted failure");
    if (callback) callback(error, response);
  }

  std::shared_ptr<HttpRequestInfo> ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method,
                                                      const std::string& url, const std::string& body) override {
    if (!bridge) return nullptr;
    const Answer answer = Next(method, url, body);
    auto record = std::make_shared<HttpRequestInfo>(method, url, body);
    // The record passes through its start and finish here, so the caller receives one that is
    // already finished.
    record->TryStart();
    record->SetSuccess(answer.transportError == 0);
    record->SetResponse(answer.body);
    record->SetFinished();
    return record;
  }

 private:
  Answer Next(const std::string& method, const std::string& url, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({method, url, body});
    // An exhausted script acts like an unreachable bridge. The request has been recorded by then,
    // so an unexpected one still shows in sent().
    if (script_.empty()) return {static_cast<int>(support::HttpErrorCode::CouldNotConnect), {}};
    Answer answer = script_.front();
    script_.pop_front();
    return answer;
  }

  std::mutex mutex_;
  std::deque<Answer> script_;
  std::vector<Sent> sent_;
};

}  // namespace huestream::testing

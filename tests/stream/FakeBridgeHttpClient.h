/*
 * Stands in for the HTTP client with canned replies. Each synchronous request with a bridge is
 * recorded and takes the oldest queued reply, or the standing one when the queue is empty. The
 * mutex guards the request call alone, so replies are set up and sent() is read while no other
 * thread makes requests.
 */
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/connect/IBridgeHttpClient.h"

namespace huestream::testing {

// Answers synchronous bridge requests from a script of replies and records what was asked.
// An exhausted script answers like a bridge that does not answer.
class FakeBridgeHttpClient : public IBridgeHttpClient {
 public:
  struct Reply {
    bool answered = true;
    std::string body;
  };
  struct Sent {
    std::string method;
    std::string url;
    std::string body;
  };

  void Answer(std::string body) { replies_.push_back({true, std::move(body)}); }
  // Queued replies still go first; this one is then repeated without being used up.
  void AnswerAlways(std::string body) { always_ = Reply{true, std::move(body)}; }
  void NoAnswer() { replies_.push_back({false, {}}); }

  const std::vector<Sent>& sent() const { return sent_; }

  // The callback is not called, so code that waits for it gets no answer here.
  void ExecuteHttpRequest(std::shared_ptr<Bridge>, const std::string&, const std::string&, const std::string&,
                          HttpResponseFunction) override {}

  std::shared_ptr<HttpRequestInfo> ExecuteHttpRequest(std::shared_ptr<Bridge> bridge, const std::string& method,
                                                      const std::string& url, const std::string& body) override {
    // A request without a bridge is not recorded and uses up no reply.
    if (!bridge) {
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({method, url, body});
    Reply reply = always_;
    if (!replies_.empty()) {
      reply = replies_.front();
      replies_.pop_front();
    }
    auto record = std::make_shared<HttpRequestInfo>(method, url, body);
    record->TryStart();
    record->SetSuccess(reply.answered);
    record->SetResponse(reply.body);
    record->SetStatusCode(reply.answered ? 200 : 0);
    // Marked finished last, when success, body and status are already in place.
    record->SetFinished();
    return record;
  }

 private:
  std::mutex mutex_;
  std::deque<Reply> replies_;
  Reply always_{false, {}};
  std::vector<Sent> sent_;
};

}  // namespace huestream::testing

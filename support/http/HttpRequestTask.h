#pragma once
// A request as a job task (support/Job.h): execute() sends it, and the task is
// done when the answer or the failure is there; stop() cancels it.

#include <memory>
#include <mutex>
#include <string>

#include "support/JobTask.h"
#include "support/http/HttpRequestError.h"
#include "support/http/HttpRequestOptions.h"
#include "support/http/IHttpResponse.h"

namespace support {

class HttpRequest;

class HttpRequestTask : public JobTask {
 public:
  HttpRequestTask(std::string method, std::string url, std::string body = {}, HttpRequestOptions options = {});
  ~HttpRequestTask() override;

  void execute(std::function<void()> done) override;
  void stop() override;

  // The outcome, read after the job's completion: error code 0 and the answer,
  // or the failure and an empty response.
  [[nodiscard]] HttpRequestError get_error() const;
  [[nodiscard]] HttpResponse get_response() const;

 private:
  struct Outcome;

  const std::string method_;
  const std::string url_;
  const std::string body_;
  const HttpRequestOptions options_;
  std::shared_ptr<Outcome> outcome_;
  std::unique_ptr<HttpRequest> request_;
};

}  // namespace support

#pragma once
// One run of an HttpRequest as the transport sees it: what to send, fixed when
// it is handed over, and where the outcome goes. Internal to the HTTP transport.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "support/http/HttpRequest.h"

namespace support {

struct HttpExchange {
  std::string method;
  std::string url;
  std::string body;
  int connectTimeout = 0;
  int receiveTimeout = 0;
  int requestTimeout = 0;
  bool loggingEnabled = true;
  std::string bearerToken;
  bool verifySsl = true;
  std::string expectedCommonName;
  std::vector<std::string> trustedCertificates;
  std::string proxyHost;
  int proxyPort = 0;
  std::size_t maxReplyBytes = kMaxHttpReplyBytes;

  // Taken by the transport's thread when it calls it, so that the completion
  // outlives whoever drops the exchange meanwhile.
  HttpCompletion completion;
  // Set by the first cancel; read by the transport when it takes the exchange up.
  std::atomic<bool> cancelRequested{false};
  // Set once the completion has returned.
  std::atomic<bool> completed{false};
};

}  // namespace support

#pragma once
// The settings that go with a request sent through an HttpRequestTask.

#include <cstddef>
#include <string>

#include "support/http/IHttpResponse.h"

namespace support {

struct HttpRequestOptions {
  int connect_timeout_seconds = 15;
  int receive_timeout_seconds = 30;
  int request_timeout_seconds = 300;
  bool use_proxy = false;  // when false, proxy_host and proxy_port are not used
  std::string proxy_host;  // empty: no proxy
  int proxy_port = 0;
  bool verify_ssl = true;                            // for https: chain and host name against the system's roots
  std::size_t max_reply_bytes = kMaxHttpReplyBytes;  // a longer body is HttpErrorCode::ReplyTooLarge
};

}  // namespace support

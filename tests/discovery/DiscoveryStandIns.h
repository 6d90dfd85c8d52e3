#pragma once
// Local stand-ins for what discovery talks to: an HTTP server playing a bridge or the web
// service, and an SSDP answerer. They listen only on addresses of the private network.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

struct StandInReply {
  int status = 200;
  std::string body;
  bool chunked = false;  // sent in chunks of 4 KiB, without a length ahead
};

// Answers every HTTP request with what the handler says for its request line's target.
class HttpStandIn {
 public:
  using Handler = std::function<StandInReply(const std::string& target)>;

  // Listens on address:port (port 0: one chosen by the system).
  HttpStandIn(const std::string& address, uint16_t port, Handler handler);
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;
  ~HttpStandIn();

  [[nodiscard]] uint16_t port() const;
  // The targets of the requests received so far, in order.
  [[nodiscard]] std::vector<std::string> targets() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// A bridge's configuration reply without a user.
[[nodiscard]] std::string BridgeConfigBody(const std::string& bridge_id, const std::string& api_version = "1.24.0",
                                           const std::string& model_id = "BSB002");

// Answers each SSDP search on the group with the given datagrams, sent to the searcher.
class SsdpAnswerer {
 public:
  SsdpAnswerer(const std::string& interface_address, std::vector<std::string> datagrams);
  SsdpAnswerer(const SsdpAnswerer&) = delete;
  SsdpAnswerer& operator=(const SsdpAnswerer&) = delete;
  ~SsdpAnswerer();

  [[nodiscard]] int searches_seen() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace kvtest

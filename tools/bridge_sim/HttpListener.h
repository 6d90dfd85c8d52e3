#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace bridgesim {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool tls = false;
  std::string peer;

  [[nodiscard]] std::string Header(const std::string& lowerName) const;
};

// What to do with one request, decided by the bridge when the request has arrived.
struct HttpPlan {
  enum class Kind {
    Answer,  // an HTTP reply with `body`, after `delay`
    Silent,  // read on, never answer
    Raw,     // write `body` as it stands (no HTTP framing) and close
    Drip,    // the head at once, announcing `dripLength` bytes; then `body`, padded with spaces to that
             // length, one byte every `dripInterval`, until it is all sent or the peer goes
  };
  // Over TLS, what a dripping reply sends besides its bytes: plaintext ChangeCipherSpec records between
  // them, as fast as the peer takes them (`dripCcs`), and each byte's record padded to a multiple of
  // `dripPadding` bytes (0: none; at most 16384).
  Kind kind = Kind::Answer;
  std::chrono::milliseconds delay{0};
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  size_t dripLength = 0;
  std::chrono::milliseconds dripInterval{500};
  bool dripCcs = false;
  size_t dripPadding = 0;
};

class HttpSite {
 public:
  virtual ~HttpSite() = default;
  virtual HttpPlan Plan(const HttpRequest& request) = 0;
  // True when a new HTTPS connection is to hang before its TLS handshake, as a bridge that stopped
  // answering does.
  virtual bool SilentBeforeHandshake() = 0;
  // Bytes that a new HTTPS connection sends as it is accepted, before its TLS handshake (plaintext TLS
  // records that a client reads before the server's hello); empty: none.
  virtual std::string BeforeHandshake() = 0;
};

// Accepts HTTP (or HTTPS, when given a context source) connections on one address and port and
// serves keep-alive requests to its site. Runs on the io_context's single thread.
class HttpListener {
 public:
  using ContextSource = std::function<std::shared_ptr<boost::asio::ssl::context>()>;

  HttpListener(boost::asio::io_context& io, std::weak_ptr<HttpSite> site, ContextSource tls);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts accepting; false with `error` when the address or port cannot be had.
  [[nodiscard]] bool Start(const std::string& address, uint16_t port, std::string& error);
  void Stop();              // stops accepting and closes every connection
  void CloseConnections();  // closes every open connection, keeps accepting
  [[nodiscard]] uint16_t port() const { return port_; }
  [[nodiscard]] bool listening() const { return acceptor_ != nullptr; }

 private:
  struct Live;
  void Accept();

  boost::asio::io_context& io_;
  std::weak_ptr<HttpSite> site_;
  ContextSource tls_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::list<std::weak_ptr<Live>> live_;
  uint16_t port_ = 0;
};

}  // namespace bridgesim

#include "tools/bridge_sim/HttpListener.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace bridgesim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;
// One plaintext ChangeCipherSpec record, which a TLS 1.3 peer may be sent for middleboxes' sake.
constexpr unsigned char kChangeCipherSpec[] = {0x14, 0x03, 0x03, 0x00, 0x01, 0x01};
constexpr size_t kCcsBlockRecords = 10'000;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Parses the request line and headers; false for anything that is not an HTTP/1.x request.
bool ParseHead(const std::string& head, HttpRequest& request) {
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t a = requestLine.find(' ');
  const size_t b = requestLine.rfind(' ');
  if (a == std::string::npos || b == a || requestLine.compare(b + 1, 5, "HTTP/") != 0) return false;
  request.method = requestLine.substr(0, a);
  request.target = requestLine.substr(a + 1, b - a - 1);
  size_t at = lineEnd + 2;
  while (at < head.size()) {
    lineEnd = head.find("\r\n", at);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    const std::string line = head.substr(at, lineEnd - at);
    at = lineEnd + 2;
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    request.headers.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
  }
  return true;
}

}  // namespace

std::string HttpRequest::Header(const std::string& lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return {};
}

struct HttpListener::Live {
  std::function<void()> close;
};

namespace {

// Keeps the connection and swallows whatever comes, until the peer or the bridge closes it.
template <typename Stream>
asio::awaitable<void> Swallow(Stream& stream) {
  char sink[1024];
  boost::system::error_code ec;
  while (!ec) {
    co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
  }
}

template <typename Stream>
asio::awaitable<void> Serve(Stream& stream, std::weak_ptr<HttpSite> site, bool tls, std::string peer) {
  std::string buffer;
  for (;;) {
    const size_t headEnd = co_await asio::async_read_until(stream, asio::dynamic_buffer(buffer, kMaxHeaderBytes),
                                                           "\r\n\r\n", asio::use_awaitable);
    HttpRequest request;
    request.tls = tls;
    request.peer = peer;
    const bool parsed = ParseHead(buffer.substr(0, headEnd), request);
    buffer.erase(0, headEnd);
    if (!parsed) {
      const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      co_await asio::async_write(stream, asio::buffer(reply), asio::use_awaitable);
      co_return;
    }
    size_t length = 0;
    const std::string lengthText = request.Header("content-length");
    if (!lengthText.empty()) {
      try {
        length = std::stoul(lengthText);
      } catch (...) {
        co_return;
      }
      if (length > kMaxBodyBytes) co_return;
    }
    if (Lower(request.Header("expect")) == "100-continue") {
      const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await asio::async_write(stream, asio::buffer(goOn), asio::use_awaitable);
    }
    if (buffer.size() < length) {
      co_await asio::async_read(stream, asio::dynamic_buffer(buffer, kMaxHeaderBytes + kMaxBodyBytes),
                                asio::transfer_exactly(length - buffer.size()), asio::use_awaitable);
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);

    std::shared_ptr<HttpSite> owner = site.lock();
    if (!owner) co_return;
    const HttpPlan plan = owner->Plan(request);
    owner.reset();

    if (plan.delay.count() > 0) {
      asio::steady_timer timer(stream.get_executor(), plan.delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    if (plan.kind == HttpPlan::Kind::Silent) {
      co_await Swallow(stream);
      co_return;
    }
    if (plan.kind == HttpPlan::Kind::Raw) {
      co_await asio::async_write(stream, asio::buffer(plan.body), asio::use_awaitable);
      co_return;
    }
    const bool close = Lower(request.Header("connection")) == "close";
    const bool drip = plan.kind == HttpPlan::Kind::Drip;
    std::string body = plan.body;
    if (drip && body.size() < plan.dripLength) body.resize(plan.dripLength, ' ');
    std::string reply = "HTTP/1.1 " + std::to_string(plan.status) + " " + Reason(plan.status) + "\r\n";
    reply += "Content-Type: " + plan.contentType + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply += "Cache-Control: no-store\r\n";
    reply += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (drip) {
      co_await asio::async_write(stream, asio::buffer(reply), asio::use_awaitable);
      constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;
      std::string ccs;
      if constexpr (kTls) {
        if (plan.dripPadding > 0) SSL_set_block_padding(stream.native_handle(), plan.dripPadding);
        for (size_t i = 0; plan.dripCcs && i < kCcsBlockRecords; ++i) {
          ccs.append(reinterpret_cast<const char*>(kChangeCipherSpec), sizeof kChangeCipherSpec);
        }
      }
      asio::steady_timer timer(stream.get_executor());
      for (const char byte : body) {
        const auto due = std::chrono::steady_clock::now() + plan.dripInterval;
        if constexpr (kTls) {
          // Whole records only, straight onto the connection, between two of the stream's records.
          while (!ccs.empty() && std::chrono::steady_clock::now() < due) {
            co_await asio::async_write(stream.next_layer(), asio::buffer(ccs), asio::use_awaitable);
          }
        }
        timer.expires_at(due);
        co_await timer.async_wait(asio::use_awaitable);
        co_await asio::async_write(stream, asio::buffer(&byte, 1), asio::use_awaitable);
      }
    } else {
      reply += body;
      co_await asio::async_write(stream, asio::buffer(reply), asio::use_awaitable);
    }
    if (close) co_return;
  }
}

}  // namespace

HttpListener::HttpListener(asio::io_context& io, std::weak_ptr<HttpSite> site, ContextSource tls)
    : io_(io), site_(std::move(site)), tls_(std::move(tls)) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Start(const std::string& address, uint16_t port, std::string& error) {
  Stop();
  boost::system::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "not an address: " + address;
    return false;
  }
  auto acceptor = std::make_shared<tcp::acceptor>(io_);
  const tcp::endpoint endpoint(ip, port);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  port_ = acceptor->local_endpoint().port();
  acceptor_ = std::move(acceptor);
  Accept();
  return true;
}

void HttpListener::Accept() {
  if (!acceptor_) return;
  std::weak_ptr<tcp::acceptor> weak = acceptor_;
  acceptor_->async_accept([this, weak](const boost::system::error_code& ec, tcp::socket socket) {
    // The acceptor lives exactly as long as this listener accepts: when it is gone, so may be `this`.
    if (ec || weak.expired()) return;
    std::string peer;
    boost::system::error_code peerError;
    const tcp::endpoint remote = socket.remote_endpoint(peerError);
    if (!peerError) peer = remote.address().to_string() + ":" + std::to_string(remote.port());
    socket.set_option(tcp::no_delay(true), peerError);

    auto live = std::make_shared<Live>();
    live_.remove_if([](const std::weak_ptr<Live>& w) { return w.expired(); });
    live_.push_back(live);
    if (tls_) {
      std::shared_ptr<HttpSite> owner = site_.lock();
      const bool silent = owner && owner->SilentBeforeHandshake();
      std::string noise = owner ? owner->BeforeHandshake() : std::string();
      owner.reset();
      std::shared_ptr<asio::ssl::context> context = tls_();
      auto stream = std::make_shared<asio::ssl::stream<tcp::socket>>(std::move(socket), *context);
      live->close = [stream] {
        boost::system::error_code ignored;
        stream->lowest_layer().close(ignored);
      };
      asio::co_spawn(
          io_,
          [stream, context, live, site = site_, peer, silent, noise = std::move(noise)]() -> asio::awaitable<void> {
            if (!noise.empty())
              co_await asio::async_write(stream->next_layer(), asio::buffer(noise), asio::use_awaitable);
            if (silent) {
              co_await Swallow(stream->next_layer());
            } else {
              co_await stream->async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
              co_await Serve(*stream, site, true, peer);
            }
          },
          [stream](std::exception_ptr) {
            boost::system::error_code ignored;
            stream->lowest_layer().close(ignored);
          });
    } else {
      auto stream = std::make_shared<tcp::socket>(std::move(socket));
      live->close = [stream] {
        boost::system::error_code ignored;
        stream->close(ignored);
      };
      asio::co_spawn(
          io_,
          [stream, live, site = site_, peer]() -> asio::awaitable<void> { co_await Serve(*stream, site, false, peer); },
          [stream](std::exception_ptr) {
            boost::system::error_code ignored;
            stream->close(ignored);
          });
    }
    Accept();
  });
}

void HttpListener::CloseConnections() {
  for (const std::weak_ptr<Live>& weak : live_) {
    if (std::shared_ptr<Live> live = weak.lock()) live->close();
  }
  live_.clear();
}

void HttpListener::Stop() {
  if (acceptor_) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  CloseConnections();
}

}  // namespace bridgesim

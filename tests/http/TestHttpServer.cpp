#include "tests/http/TestHttpServer.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace kvtest {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// Parses the request line and the header lines (without the blank line).
RecordedRequest ParseHead(const std::string& head) {
  RecordedRequest request;
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string_view line(head.data() + start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    if (first) {
      first = false;
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a + 1);
      request.method = std::string(line.substr(0, a));
      request.target = std::string(line.substr(a + 1, b - a - 1));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return request;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

const std::string* RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameText(key, name)) return &value;
  }
  return nullptr;
}

namespace {
class Session;
}  // namespace

struct TestHttpServer::Impl : std::enable_shared_from_this<TestHttpServer::Impl> {
  explicit Impl(Handler h) : handler(std::move(h)) {}

  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<RecordedRequest> recorded;
  int connectionCount = 0;
  std::atomic<std::uint64_t> bytesSent{0};
  std::vector<std::weak_ptr<Session>> sessions;  // used on the server's thread only

  void accept_next();
  void close_all();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<TestHttpServer::Impl> server)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(std::move(server)) {}

  void start() { read_head(); }

  void close() {
    boost::system::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
  }

 private:
  void read_head() {
    asio::async_read_until(socket_, input_, "\r\n\r\n",
                           [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                             if (!ec) self->on_head(n);
                           });
  }

  void on_head(std::size_t headLength) {
    std::string head(asio::buffers_begin(input_.data()),
                     asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(headLength));
    input_.consume(headLength);
    request_ = ParseHead(head);
    std::size_t length = 0;
    if (const std::string* value = request_.header("Content-Length")) {
      length = static_cast<std::size_t>(std::stoull(*value));
    }
    const std::size_t buffered = std::min(length, input_.size());
    request_.body.assign(asio::buffers_begin(input_.data()),
                         asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(buffered));
    input_.consume(buffered);
    if (buffered == length) {
      answer();
      return;
    }
    auto rest = std::make_shared<std::string>(length - buffered, '\0');
    asio::async_read(socket_, asio::buffer(*rest),
                     [self = shared_from_this(), rest](boost::system::error_code ec, std::size_t) {
                       if (ec) return;
                       self->request_.body += *rest;
                       self->answer();
                     });
  }

  void answer() {
    {
      std::lock_guard lock(server_->mutex);
      server_->recorded.push_back(request_);
    }
    reply_ = server_->handler(request_);
    using B = Reply::Behaviour;
    if (reply_.behaviour == B::NeverAnswer) {
      wait_for_close();
      return;
    }
    std::string out =
        "HTTP/1.1 " + std::to_string(reply_.status) + " " + ReasonPhrase(reply_.status) + "\r\nConnection: close\r\n";
    if (reply_.behaviour == B::ChunkExtensions) {
      out += "Transfer-Encoding: chunked\r\n";
    } else if (reply_.behaviour != B::CloseDelimited) {
      out += "Content-Length: " + std::to_string(reply_.body.size()) + "\r\n";
    }
    for (const std::string& line : reply_.extraHeaders) out += line + "\r\n";
    out += "\r\n";
    if (reply_.behaviour == B::Answer || reply_.behaviour == B::CloseDelimited) {
      out += reply_.body;
    }
    output_ = std::move(out);
    asio::async_write(socket_, asio::buffer(output_),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                        self->server_->bytesSent += n;
                        if (ec) return;
                        self->after_head();
                      });
  }

  void after_head() {
    using B = Reply::Behaviour;
    switch (reply_.behaviour) {
      case B::StallAfterHeaders:
        wait_for_close();
        break;
      case B::Drip:
        drip(0);
        break;
      case B::ChunkExtensions:
        output_ = "1;" + std::string(reply_.extensionBytes, 'x') + "\r\n[\r\n";
        send_chunks();
        break;
      default: {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
      }
    }
  }

  void drip(std::size_t next) {
    if (next >= reply_.body.size()) {
      boost::system::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
    timer_.expires_after(reply_.dripInterval);
    timer_.async_wait([self = shared_from_this(), next](boost::system::error_code ec) {
      if (ec) return;
      asio::async_write(self->socket_, asio::buffer(&self->reply_.body[next], 1),
                        [self, next](boost::system::error_code wec, std::size_t n) {
                          self->server_->bytesSent += n;
                          if (!wec) self->drip(next + 1);
                        });
    });
  }

  // The same chunk again and again, until the client goes.
  void send_chunks() {
    asio::async_write(socket_, asio::buffer(output_),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                        self->server_->bytesSent += n;
                        if (!ec) self->send_chunks();
                      });
  }

  // Keeps the connection open, saying nothing, until the client goes.
  void wait_for_close() {
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (!ec) self->wait_for_close();
                            });
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<TestHttpServer::Impl> server_;
  asio::streambuf input_;
  RecordedRequest request_;
  Reply reply_;
  std::string output_;
  char scratch_[512] = {};
};

}  // namespace

void TestHttpServer::Impl::accept_next() {
  acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
    if (ec) return;
    {
      std::lock_guard lock(self->mutex);
      ++self->connectionCount;
    }
    auto session = std::make_shared<Session>(std::move(socket), self);
    self->sessions.push_back(session);
    session->start();
    self->accept_next();
  });
}

void TestHttpServer::Impl::close_all() {
  boost::system::error_code ignored;
  acceptor.close(ignored);
  for (auto& weak : sessions) {
    if (auto session = weak.lock()) session->close();
  }
  sessions.clear();
}

TestHttpServer::TestHttpServer(Handler handler) : impl_(std::make_shared<Impl>(std::move(handler))) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->accept_next();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TestHttpServer::~TestHttpServer() {
  // Closing every socket ends every pending operation, and with them the
  // server's thread.
  asio::post(impl_->io, [impl = impl_] { impl->close_all(); });
  impl_->thread.join();
}

std::uint16_t TestHttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

int TestHttpServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connectionCount;
}

std::uint64_t TestHttpServer::bytes_sent() const { return impl_->bytesSent.load(); }

struct SilentListener::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::socket filler{io};
};

SilentListener::SilentListener() : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint endpoint(asio::ip::address_v4::any(), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(0);
  // One connection that is never accepted fills the queue.
  impl_->filler.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
}

SilentListener::~SilentListener() = default;

std::uint16_t SilentListener::port() const { return impl_->acceptor.local_endpoint().port(); }

std::uint16_t UnusedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

}  // namespace kvtest

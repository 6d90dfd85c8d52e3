/*
 * Accepts TCP clients and runs one coroutine for each: it reads a line, parses it as JSON, awaits
 * the farm's answer and writes that back as one line. The next line is read only after the reply
 * is written, so requests on one connection are answered in order. Every connection gets a fresh
 * number, which goes to the farm with each request and once more when the coroutine ends.
 */
#include "tools/bridge_sim/ControlServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace bridgesim {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// Upper bound of the read buffer; a longer line without a newline makes the read fail, which ends
// the connection.
constexpr size_t kMaxLine = 8 * 1024 * 1024;
}

ControlServer::ControlServer(asio::io_context& io, Farm& farm) : io_(io), farm_(farm) {}

void ControlServer::Serve(tcp::acceptor acceptor) {
  acceptor_ = std::make_shared<tcp::acceptor>(std::move(acceptor));
  Accept();
}

void ControlServer::Stop() {
  if (acceptor_) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
}

void ControlServer::Accept() {
  // Stop drops the only lasting reference, so a handler that was already queued sees the pointer
  // expired and does not call Accept on a null acceptor.
  std::weak_ptr<tcp::acceptor> weak = acceptor_;
  acceptor_->async_accept([this, weak](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec || weak.expired()) return;
    const uint64_t connection = nextConnection_++;
    ++connections_;
    lastActivity_ = std::chrono::steady_clock::now();
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto stream = std::make_shared<tcp::socket>(std::move(socket));
    asio::co_spawn(
        io_,
        [this, stream, connection]() -> asio::awaitable<void> {
          std::string buffer;
          for (;;) {
            const size_t end = co_await asio::async_read_until(*stream, asio::dynamic_buffer(buffer, kMaxLine), '\n',
                                                               asio::use_awaitable);
            std::string line = buffer.substr(0, end - 1);
            // One read may bring several lines; what follows the newline stays buffered for the
            // next round.
            buffer.erase(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            lastActivity_ = std::chrono::steady_clock::now();
            Json request = Json::parse(line, nullptr, false);
            Json reply;
            if (request.is_discarded()) {
              reply["ok"] = false;
              reply["error"] = "the line is not JSON";
            } else {
              reply = co_await farm_.Handle(std::move(request), connection);
            }
            // Invalid UTF-8 is replaced instead of throwing, which would end the connection.
            const std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
            co_await asio::async_write(*stream, asio::buffer(text), asio::use_awaitable);
            lastActivity_ = std::chrono::steady_clock::now();
          }
        },
        [this, connection](std::exception_ptr) {
          // Runs however the coroutine ends; a peer that hangs up makes the read throw, which also
          // leads here.
          --connections_;
          lastActivity_ = std::chrono::steady_clock::now();
          farm_.ConnectionClosed(connection);
        });
    Accept();
  });
}

}  // namespace bridgesim

#include "tests/discovery/DiscoveryStandIns.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>

namespace kvtest {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

struct HttpStandIn::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  Handler handler;
  mutable std::mutex mutex;
  std::vector<std::string> targets;
  std::thread thread;

  void accept() {
    acceptor.async_accept([self = this](const boost::system::error_code& error, tcp::socket socket) {
      if (error) {
        return;
      }
      self->serve(std::make_shared<tcp::socket>(std::move(socket)));
      self->accept();
    });
  }

  void serve(const std::shared_ptr<tcp::socket>& socket) {
    auto buffer = std::make_shared<asio::streambuf>();
    asio::async_read_until(
        *socket, *buffer, "\r\n\r\n", [self = this, socket, buffer](const boost::system::error_code& error, size_t) {
          if (error) {
            return;
          }
          std::istream stream(buffer.get());
          std::string method;
          std::string target;
          stream >> method >> target;
          {
            std::lock_guard lock(self->mutex);
            self->targets.push_back(target);
          }
          const StandInReply reply = self->handler(target);
          auto text = std::make_shared<std::string>("HTTP/1.1 " + std::to_string(reply.status) +
                                                    " OK\r\nContent-Type: application/json\r\n");
          if (reply.chunked) {
            *text += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            constexpr size_t kChunk = 4096;
            for (size_t at = 0; at < reply.body.size(); at += kChunk) {
              const std::string chunk = reply.body.substr(at, kChunk);
              char size[16];
              std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
              *text += size + chunk + "\r\n";
            }
            *text += "0\r\n\r\n";
          } else {
            *text +=
                "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
          }
          asio::async_write(*socket, asio::buffer(*text), [socket, text](const boost::system::error_code&, size_t) {
            boost::system::error_code ignored;
            socket->shutdown(tcp::socket::shutdown_both, ignored);
          });
        });
  }
};

HttpStandIn::HttpStandIn(const std::string& address, uint16_t port, Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HttpStandIn::~HttpStandIn() {
  impl_->io.stop();
  impl_->thread.join();
}

uint16_t HttpStandIn::port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<std::string> HttpStandIn::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

std::string BridgeConfigBody(const std::string& bridge_id, const std::string& api_version,
                             const std::string& model_id) {
  return "{\"name\":\"Philips hue\",\"datastoreversion\":\"98\",\"swversion\":\"1941132080\",\"apiversion\":\"" +
         api_version + "\",\"mac\":\"00:17:88:aa:bb:cc\",\"bridgeid\":\"" + bridge_id +
         "\",\"factorynew\":false,\"replacesbridgeid\":null,\"modelid\":\"" + model_id + "\"}";
}

struct SsdpAnswerer::Impl {
  asio::io_context io;
  udp::socket socket{io};
  std::vector<std::string> datagrams;
  std::array<char, 2048> buffer{};
  udp::endpoint sender;
  std::atomic<int> searches{0};
  std::thread thread;

  void receive() {
    socket.async_receive_from(asio::buffer(buffer), sender,
                              [self = this](const boost::system::error_code& error, size_t size) {
                                if (error) {
                                  return;
                                }
                                const std::string text(self->buffer.data(), size);
                                if (text.rfind("M-SEARCH * HTTP/1.1", 0) == 0) {
                                  ++self->searches;
                                  for (const auto& datagram : self->datagrams) {
                                    boost::system::error_code ignored;
                                    self->socket.send_to(asio::buffer(datagram), self->sender, 0, ignored);
                                  }
                                }
                                self->receive();
                              });
  }
};

SsdpAnswerer::SsdpAnswerer(const std::string& interface_address, std::vector<std::string> datagrams)
    : impl_(std::make_shared<Impl>()) {
  impl_->datagrams = std::move(datagrams);
  impl_->socket.open(udp::v4());
  impl_->socket.set_option(udp::socket::reuse_address(true));
  impl_->socket.bind(udp::endpoint(asio::ip::address_v4::any(), 1900));
  impl_->socket.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4("239.255.255.250"),
                                                           asio::ip::make_address_v4(interface_address)));
  impl_->receive();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

SsdpAnswerer::~SsdpAnswerer() {
  impl_->io.stop();
  impl_->thread.join();
}

int SsdpAnswerer::searches_seen() const { return impl_->searches.load(); }

}  // namespace kvtest

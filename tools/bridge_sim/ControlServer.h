#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tools/bridge_sim/Farm.h"

namespace bridgesim {

// Serves the control protocol: one JSON object per line each way, on a TCP socket of 127.0.0.1.
class ControlServer {
 public:
  ControlServer(boost::asio::io_context& io, Farm& farm);

  // Takes an acceptor that is already listening (bound before the process forked, say).
  void Serve(boost::asio::ip::tcp::acceptor acceptor);
  void Stop();

  [[nodiscard]] int connections() const { return connections_; }
  [[nodiscard]] std::chrono::steady_clock::time_point lastActivity() const { return lastActivity_; }

 private:
  void Accept();

  boost::asio::io_context& io_;
  Farm& farm_;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  uint64_t nextConnection_ = 1;
  int connections_ = 0;
  std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
};

}  // namespace bridgesim

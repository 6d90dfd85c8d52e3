#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "tools/bridge_sim/BridgeModel.h"
#include "tools/bridge_sim/SimBridge.h"

namespace bridgesim {

// All simulated bridges of one process, and the commands of the control connection that steer them.
// Single-threaded: every call comes from the io_context's thread.
class Farm {
 public:
  explicit Farm(boost::asio::io_context& io);
  ~Farm();

  // Runs one control command; the answer always holds "ok", and "error" when it is false.
  boost::asio::awaitable<Json> Handle(Json request, uint64_t connection);
  // Bridges made with "owned": true by a control connection go away with it.
  void ConnectionClosed(uint64_t connection);
  void StopAll();

  std::function<void()> onShutdown;

 private:
  Json Create(const Json& request, uint64_t connection);
  std::shared_ptr<SimBridge> Find(const Json& request, Json& failure);
  std::string AllocateAddress();
  std::string AllocateId();
  bool AddressInUse(const std::string& address) const;

  boost::asio::io_context& io_;
  std::chrono::steady_clock::time_point epoch_;
  std::mt19937_64 random_;
  std::map<std::string, std::shared_ptr<SimBridge>> bridges_;
  std::map<std::string, uint64_t> owners_;
  uint32_t nextAddress_ = 0;
};

}  // namespace bridgesim

#pragma once

#include <string>

namespace support {

// One address of one local network interface.
struct NetworkInterface {
  static constexpr int kIPv4 = 0;
  static constexpr int kIPv6 = 1;
  static constexpr int kTypeOther = 0;
  static constexpr int kTypeWired = 1;
  static constexpr int kTypeWireless = 2;

  std::string name;
  std::string ip;
  int ip_version = kIPv4;
  // An interface is usable when `up` is set and `loopback` is clear. The list
  // sets `loopback` on loopback interfaces so that they are never preferred to
  // a real one.
  bool up = false;
  bool loopback = false;
  int type = kTypeOther;
  bool connected = false;

  [[nodiscard]] bool usable() const { return up && !loopback; }
};

}  // namespace support

#pragma once

#include <string>

namespace support {

// The outcome of an asynchronous socket operation: code 0 means no error.
struct SocketError {
  // Codes of the support library's own (not the system's).
  static constexpr int kNone = 0;
  static constexpr int kFailed = 1;      // the system reported an error
  static constexpr int kAborted = 2;     // the socket was closed or the operation cancelled
  static constexpr int kNotOpen = 3;     // the socket is not open
  static constexpr int kBadAddress = 4;  // the address text is not a numeric address

  int code = kNone;
  std::string message;

  [[nodiscard]] explicit operator bool() const { return code != kNone; }
};

}  // namespace support

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace huestream {

// What a bridge lacks before the client can stream to it, or that it is ready or streaming.
enum class BridgeStatus : int32_t {
  Empty = 0,
  NotFound = 1,
  InvalidModel = 2,
  NotAuthorized = 3,
  NotConnectable = 4,
  InvalidApiVersion = 5,
  InvalidClientKey = 6,
  NoGroupAvailable = 7,
  NoValidGroupSelected = 8,
  Busy = 9,
  Ready = 10,
  Streaming = 11,
};

// The message tag of each status, in status order.
constexpr std::array<std::string_view, 12> BridgeStatusTags = {
    "ID_NO_BRIDGE_FOUND",       "ID_NO_BRIDGE_FOUND",    "ID_INVALID_MODEL",
    "ID_BRIDGE_NOT_FOUND",      "ID_BRIDGE_NOT_FOUND",   "ID_INVALID_VERSION",
    "BRIDGE_INVALID_CLIENTKEY", "ID_NO_GROUP_AVAILABLE", "ID_SELECT_GROUP",
    "ID_BRIDGE_BUSY",           "BRIDGE_READY",          "BRIDGE_STREAMING",
};

// The tag of a status; "UNKNOWN" for a value outside the table.
constexpr std::string_view BridgeStatusTag(BridgeStatus status) {
  const auto index = static_cast<int32_t>(status);
  return index >= 0 && index < static_cast<int32_t>(BridgeStatusTags.size())
             ? BridgeStatusTags[static_cast<size_t>(index)]
             : std::string_view("UNKNOWN");
}

}  // namespace huestream

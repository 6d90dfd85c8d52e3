#pragma once
// The few socket calls that the support library cannot make portably itself.
// `socket` is the system's socket handle (a SOCKET or a file descriptor) as an
// unsigned integer. Any thread may call these for a socket it may use.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

using NativeSocket = uintptr_t;

// Lets several sockets bind the same port (SO_REUSEPORT). Windows has no such
// switch (its address reuse already does this): there it succeeds and does nothing.
[[nodiscard]] bool SetReusePort(NativeSocket socket, bool on);

// Waits until at least one socket is readable or the time-out passes (select).
// `readable` gets one entry per socket. Returns the number of readable sockets,
// 0 after the time-out, -1 on failure (then `readable` is all false).
[[nodiscard]] int SelectReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout,
                                 std::vector<bool>& readable);

}  // namespace platform

#include "platform/SocketOptions.h"

#include <winsock2.h>

namespace platform {

bool SetReusePort(NativeSocket, bool) { return true; }

int SelectReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout,
                   std::vector<bool>& readable) {
  readable.assign(sockets.size(), false);
  if (sockets.size() > FD_SETSIZE) return -1;
  fd_set set;
  FD_ZERO(&set);
  for (NativeSocket socket : sockets) FD_SET(static_cast<SOCKET>(socket), &set);
  const long long ms = timeout.count() < 0 ? 0 : timeout.count();
  timeval wait{};
  wait.tv_sec = static_cast<long>(ms / 1000);
  wait.tv_usec = static_cast<long>((ms % 1000) * 1000);
  if (sockets.empty()) {
    // Winsock refuses an empty select; wait the time out instead.
    Sleep(static_cast<DWORD>(ms));
    return 0;
  }
  const int result = select(0, &set, nullptr, nullptr, &wait);
  if (result == SOCKET_ERROR) return -1;
  int count = 0;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    if (FD_ISSET(static_cast<SOCKET>(sockets[i]), &set)) {
      readable[i] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace platform

#include "platform/SocketOptions.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

bool SetReusePort(NativeSocket socket, bool on) {
  const int value = on ? 1 : 0;
  return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEPORT, &value, sizeof value) == 0;
}

int SelectReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout,
                   std::vector<bool>& readable) {
  // poll has no limit on descriptor numbers, unlike select's fixed set.
  readable.assign(sockets.size(), false);
  std::vector<pollfd> entries;
  entries.reserve(sockets.size());
  for (NativeSocket socket : sockets) entries.push_back(pollfd{static_cast<int>(socket), POLLIN, 0});
  const int wait = timeout.count() < 0 ? 0 : static_cast<int>(timeout.count());
  int result;
  do {
    result = ::poll(entries.data(), entries.size(), wait);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return -1;
  int count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((entries[i].revents & POLLNVAL) != 0) {
      readable.assign(sockets.size(), false);
      return -1;
    }
    if ((entries[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      readable[i] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace platform

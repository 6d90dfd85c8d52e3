#include "support/SocketMethodDelegate.h"

#include "platform/SocketOptions.h"
#include "support/DelegateSlot.h"
#include "support/NetworkDelegate.h"
#include "support/NoDestructor.h"
#include "support/SocketUdp.h"

namespace support {
namespace {

DelegateSlot<SocketMethodDelegate>& TheSlot() {
  static NoDestructor<DelegateSlot<SocketMethodDelegate>> slot;
  return *slot;
}

}  // namespace

int SocketMethodDelegate::select(std::span<SocketUdp* const> sockets, std::chrono::milliseconds timeout,
                                 std::vector<bool>& readable) {
  readable.assign(sockets.size(), false);
  std::vector<platform::NativeSocket> handles;
  handles.reserve(sockets.size());
  for (SocketUdp* socket : sockets) {
    const uintptr_t handle = socket ? socket->native_handle() : SocketUdp::kNoHandle;
    if (handle == SocketUdp::kNoHandle) return -1;
    handles.push_back(handle);
  }
  return platform::SelectReadable(handles, timeout, readable);
}

void set_socket_method_delegate(std::shared_ptr<SocketMethodDelegate> delegate) {
  TheSlot().install(std::move(delegate));
}

std::shared_ptr<SocketMethodDelegate> get_socket_method_delegate() { return TheSlot().get(); }

}  // namespace support

#include "platform/NetworkAdapters.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>
#include <vector>

namespace platform {
namespace {

std::string Utf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string result(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  return result;
}

AdapterKind KindOf(DWORD ifType) {
  switch (ifType) {
    case IF_TYPE_SOFTWARE_LOOPBACK:
      return AdapterKind::Loopback;
    case IF_TYPE_IEEE80211:
      return AdapterKind::Wireless;
    case IF_TYPE_ETHERNET_CSMACD:
      return AdapterKind::Wired;
    default:
      return AdapterKind::Other;
  }
}

}  // namespace

std::vector<AdapterAddress> ListAdapterAddresses() {
  std::vector<AdapterAddress> result;
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    status =
        GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (status != NO_ERROR) return result;

  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* raw = unicast->Address.lpSockaddr;
      if (raw == nullptr || (raw->sa_family != AF_INET && raw->sa_family != AF_INET6)) continue;
      char text[INET6_ADDRSTRLEN] = {};
      DWORD textSize = sizeof text;
      // getnameinfo needs no started Winsock, unlike WSAAddressToString.
      if (getnameinfo(raw, unicast->Address.iSockaddrLength, text, textSize, nullptr, 0, NI_NUMERICHOST) != 0) {
        continue;
      }
      AdapterAddress address;
      address.name = Utf8(adapter->FriendlyName);
      address.address = text;
      address.ipv6 = raw->sa_family == AF_INET6;
      address.up = adapter->OperStatus == IfOperStatusUp;
      address.kind = KindOf(adapter->IfType);
      result.push_back(std::move(address));
    }
  }
  return result;
}

}  // namespace platform

#pragma once
// Floods of mDNS re-announcements that a misbehaving device on the network sends: one "_hue._tcp"
// instance whose pointer and service record come again and again with the cache-flush bit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/discovery/LongHostName.h"

namespace kvtest {

struct MdnsFlood {
  const char* name;
  int pointers;             // re-announcements of the instance's pointer
  int services;             // re-announcements of its service record
  bool distinctHosts;       // each service record names another host of 248 characters
  int instances = 0;        // then as many other instances, each with its text and its own host of 248 characters
  bool oddRecords = false;  // then an instance with an empty text record and a host name of 255 characters
};

inline void PrintTo(const MdnsFlood& flood, std::ostream* out) { *out << flood.name; }

inline constexpr char kFloodInstance[] = "Flood._hue._tcp.local.";

namespace flood_detail {

inline void AppendName(std::vector<uint8_t>& out, const std::string& name) {
  size_t begin = 0;
  while (begin < name.size()) {
    size_t dot = name.find('.', begin);
    if (dot == std::string::npos) dot = name.size();
    out.push_back(static_cast<uint8_t>(dot - begin));
    out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(begin),
               name.begin() + static_cast<std::ptrdiff_t>(dot));
    begin = dot + 1;
  }
  out.push_back(0);
}

inline void AppendNumber(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// One record with the cache-flush bit.
inline void AppendRecord(std::vector<uint8_t>& out, const std::string& name, uint16_t type, uint32_t ttl,
                         const std::vector<uint8_t>& data) {
  AppendName(out, name);
  AppendNumber(out, type, 2);
  AppendNumber(out, 0x8001, 2);
  AppendNumber(out, ttl, 4);
  AppendNumber(out, static_cast<uint32_t>(data.size()), 2);
  out.insert(out.end(), data.begin(), data.end());
}

inline std::vector<uint8_t> Header(int answers) {
  std::vector<uint8_t> out = {0, 0, 0x84, 0, 0, 0};
  AppendNumber(out, static_cast<uint32_t>(answers), 2);
  out.insert(out.end(), {0, 0, 0, 0});
  return out;
}

}  // namespace flood_detail

// The flood's datagrams in the order sent: the instance with its text record, then each
// re-announcement (pointer and service record together while both last), then each other instance,
// then the odd one.
inline std::vector<std::vector<uint8_t>> FloodDatagrams(const MdnsFlood& flood) {
  using namespace flood_detail;
  std::vector<uint8_t> pointer;
  AppendName(pointer, kFloodInstance);
  const std::vector<uint8_t> text = {10, 'b', 'r', 'i', 'd', 'g', 'e', 'i', 'd', '=', '0'};
  std::vector<std::vector<uint8_t>> datagrams;
  datagrams.push_back(Header(2));
  AppendRecord(datagrams.back(), "_hue._tcp.local.", 12, 4500, pointer);
  AppendRecord(datagrams.back(), kFloodInstance, 16, 4500, text);
  for (int i = 0; i < std::max(flood.pointers, flood.services); ++i) {
    const bool withPointer = i < flood.pointers;
    const bool withService = i < flood.services;
    std::vector<uint8_t> datagram = Header(int{withPointer} + int{withService});
    if (withPointer) AppendRecord(datagram, "_hue._tcp.local.", 12, 4500, pointer);
    if (withService) {
      std::vector<uint8_t> service = {0, 0, 0, 0, 0x01, 0xbb};  // priority, weight, port 443
      AppendName(service, flood.distinctHosts ? LongHostName(i) : "flood.local.");
      AppendRecord(datagram, kFloodInstance, 33, 120, service);
    }
    datagrams.push_back(std::move(datagram));
  }
  for (int i = 0; i < flood.instances; ++i) {
    const std::string instance = "Flood " + std::to_string(i) + "._hue._tcp.local.";
    std::vector<uint8_t> named;
    AppendName(named, instance);
    std::vector<uint8_t> service = {0, 0, 0, 0, 0x01, 0xbb};
    AppendName(service, LongHostName(i));
    std::vector<uint8_t> datagram = Header(3);
    AppendRecord(datagram, "_hue._tcp.local.", 12, 4500, named);
    AppendRecord(datagram, instance, 33, 120, service);
    AppendRecord(datagram, instance, 16, 4500, text);
    datagrams.push_back(std::move(datagram));
  }
  if (flood.oddRecords) {
    const std::string instance = "Odd._hue._tcp.local.";
    std::vector<uint8_t> named;
    AppendName(named, instance);
    std::vector<uint8_t> service = {0, 0, 0, 0, 0x01, 0xbb};
    AppendName(service, HostNameOfLength(255));
    std::vector<uint8_t> datagram = Header(3);
    AppendRecord(datagram, "_hue._tcp.local.", 12, 4500, named);
    AppendRecord(datagram, instance, 33, 120, service);
    AppendRecord(datagram, instance, 16, 4500, {});
    datagrams.push_back(std::move(datagram));
  }
  return datagrams;
}

}  // namespace kvtest

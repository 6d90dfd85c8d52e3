// Feeds bytes as SSDP replies, in one datagram or split in two, through the listener's steps:
// the received text is collected, the bridge replies in it are matched, a bounded tail is kept
// for the next datagram, and each match gives a bridge id and the address a check would ask.
// For short texts the matcher must agree with the reply patterns it stands for.
//
// Input: the first byte chooses where the text is split in two datagrams (none when it is past
// the end); the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "discovery/methods/BridgeDiscoveryUpnpTask.h"
#include "discovery/methods/SsdpReplyMatcher.h"
#include "tests/discovery/SsdpReplyOracle.h"
#include "tests/fuzz/QuietLogs.h"

namespace {

using discovery::BridgeDiscoveryUpnpTask;
using discovery::SsdpReplyMatcher;

constexpr size_t kDatagramBytes = 512;  // what the listener receives at once
constexpr size_t kOracleBytes = 600;    // longer texts are left to the matcher alone

using discovery::ssdp_oracle::WithMatcher;
using discovery::ssdp_oracle::WithPattern;

// One datagram as the listener handles it; `pending` is the text kept between datagrams.
void Receive(std::string_view datagram, std::string* pending) {
  namespace util = discovery::BridgeDiscoveryMethodUtil;
  *pending += datagram;
  auto [matched, rest] = BridgeDiscoveryUpnpTask::parse_responses(*pending);
  if (rest.size() > BridgeDiscoveryUpnpTask::kMaxReplyTail) {
    rest.erase(0, rest.size() - BridgeDiscoveryUpnpTask::kMaxReplyTail);
  }
  *pending = std::move(rest);
  for (const auto& candidate : matched) {
    (void)candidate->get_unique_id();
    if (const auto address = util::get_check_address(candidate->get_ip())) {
      if (address->empty() || address->find_first_not_of("0123456789.:") != std::string::npos) {
        std::abort();  // text from the network never chooses more than an address and a port
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::QuietLogs();
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = static_cast<size_t>(data[0]) * 4;

  std::string pending;
  if (split < text.size()) {
    Receive(std::string_view(text).substr(0, std::min(split, kDatagramBytes)), &pending);
    Receive(std::string_view(text).substr(split, kDatagramBytes), &pending);
  } else {
    Receive(std::string_view(text).substr(0, kDatagramBytes), &pending);
  }

  bool broken = false;
  const auto first = WithMatcher(text, true, &broken);
  const auto second = WithMatcher(text, false, &broken);
  if (broken) {
    std::abort();  // no progress: a caller looping over matches would never end
  }
  if (text.size() <= kOracleBytes && (first != WithPattern(text, true) || second != WithPattern(text, false))) {
    std::abort();
  }
  return 0;
}

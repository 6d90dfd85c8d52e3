#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace discovery {

inline constexpr std::string_view kCandidateCheckPath = "/api/nouser/config";
inline constexpr std::string_view kNupnpPath = "/api/nupnp";

// The longest reply of a candidate or of the web service that is read: a bridge's answer is
// under 2 KB, and anything on the network may answer.
inline constexpr std::size_t kMaxDiscoveryReplyBytes = 64 * 1024;

inline constexpr std::string_view kDefaultDiscoveryServiceUrl = "https://discovery.meethue.com";
// Base URLs of the web portal that serve the address list under kNupnpPath.
inline constexpr std::string_view kPortalBaseUrls[] = {
    "https://www.meethue.com",
    "https://meethue.com",
    "https://api.meethue.com",
};

inline constexpr std::string_view kSsdpGroup = "239.255.255.250";
inline constexpr uint16_t kSsdpPort = 1900;
inline constexpr std::string_view kSsdpSearchMessage =
    "M-SEARCH * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nST:ssdp:all\r\nMan:\"ssdp:discover\"\r\nMX:3\r\n\r\n";
static_assert(kSsdpSearchMessage.size() == 90);

}  // namespace discovery

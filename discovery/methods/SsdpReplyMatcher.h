#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace discovery {

// One Hue bridge reply found in collected SSDP text.
struct SsdpReplyMatch {
  std::string ip;           // host of the LOCATION URL, up to the last ":" of that line
  std::string api_version;  // the SERVER line after its last "IpBridge/"
  std::string mac_suffix;   // first form: the 12 characters before "::upnp:rootdevice"
  std::string bridge_id;    // the "hue-bridgeid" value as sent; empty when the reply had none
  bool has_bridge_id = false;
  size_t end = 0;  // offset just after the matched text
};

// The two reply forms a bridge sends. Both are matched line by line in linear time, with
// the same results as these ECMAScript patterns searched unanchored ("." stops at CR and LF):
//   first:  LOCATION: http://(.+):.+\r\nSERVER:.+IpBridge/(.+)\r\nST:.+\r\n
//           USN: uuid:.+-([0-9a-zA-Z]{12})::upnp:rootdevice(\r\nhue-bridgeid:\s*([0-9a-zA-Z]*))?
//   second: LOCATION: http://(.+):.+\r\nSERVER:.+IpBridge/(.+)\r\nhue-bridgeid:\s*([0-9a-zA-Z].+)\r\n
// Network text never reaches a backtracking regular expression engine.
class SsdpReplyMatcher {
 public:
  // The leftmost match of the first form at or after `from`, or none.
  static std::optional<SsdpReplyMatch> find_first_form(std::string_view text, size_t from = 0);
  // The leftmost match of the second form at or after `from`, or none.
  static std::optional<SsdpReplyMatch> find_second_form(std::string_view text, size_t from = 0);
};

}  // namespace discovery

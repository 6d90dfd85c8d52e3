#pragma once
// The SSDP reply matcher beside the two reply forms it stands for, written as ECMAScript patterns: the
// matcher's test and its fuzzer compare what each finds. The patterns are used only on texts a test makes;
// a backtracking engine cannot take long ones.

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "discovery/methods/SsdpReplyMatcher.h"

namespace discovery::ssdp_oracle {

struct Found {
  std::vector<std::string> fields;  // address, API version, then the MAC suffix and bridge id, or the bridge id
  size_t end = 0;
  bool operator==(const Found&) const = default;
};

// Every match of one reply form (`first`: the older form with the MAC suffix) by its pattern.
inline std::vector<Found> WithPattern(const std::string& text, bool first) {
  static const std::regex kFirst(
      "LOCATION: http://(.+):.+\\r\\nSERVER:.+IpBridge/(.+)\\r\\nST:.+\\r\\nUSN: uuid:.+-([0-9a-zA-Z]{12})::upnp:"
      "rootdevice(\\r\\nhue-bridgeid:\\s*([0-9a-zA-Z]*))?");
  static const std::regex kSecond(
      "LOCATION: http://(.+):.+\\r\\nSERVER:.+IpBridge/(.+)\\r\\nhue-bridgeid:\\s*([0-9a-zA-Z].+)\\r\\n");
  std::vector<Found> found;
  size_t position = 0;
  std::smatch m;
  while (position <= text.size() && std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(position), text.end(),
                                                      m, first ? kFirst : kSecond)) {
    Found f;
    f.end = position + static_cast<size_t>(m.position(0) + m.length(0));
    if (first) {
      f.fields = {m[1].str(), m[2].str(), m[3].str(), m[4].matched ? m[5].str() : "<none>"};
    } else {
      f.fields = {m[1].str(), m[2].str(), m[3].str()};
    }
    found.push_back(f);
    if (f.end == position) break;
    position = f.end;
  }
  return found;
}

// The same by the matcher. A match that does not move past the last one, or past the text's end, stops the
// walk and sets `broken`: a caller looping over matches would never end.
inline std::vector<Found> WithMatcher(const std::string& text, bool first, bool* broken = nullptr) {
  std::vector<Found> found;
  size_t position = 0;
  while (auto m = first ? SsdpReplyMatcher::find_first_form(text, position)
                        : SsdpReplyMatcher::find_second_form(text, position)) {
    if (m->end <= position || m->end > text.size()) {
      if (broken != nullptr) *broken = true;
      break;
    }
    Found f;
    f.end = m->end;
    if (first) {
      f.fields = {m->ip, m->api_version, m->mac_suffix, m->has_bridge_id ? m->bridge_id : "<none>"};
    } else {
      f.fields = {m->ip, m->api_version, m->bridge_id};
    }
    found.push_back(f);
    position = m->end;
  }
  return found;
}

}  // namespace discovery::ssdp_oracle

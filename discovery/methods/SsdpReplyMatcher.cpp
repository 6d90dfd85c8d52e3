#include "discovery/methods/SsdpReplyMatcher.h"

namespace discovery {
namespace {

constexpr std::string_view kLocation = "LOCATION: http://";
constexpr std::string_view kServer = "SERVER:";
constexpr std::string_view kIpBridge = "IpBridge/";
constexpr std::string_view kSt = "ST:";
constexpr std::string_view kUsn = "USN: uuid:";
constexpr std::string_view kRootDevice = "::upnp:rootdevice";
constexpr std::string_view kBridgeIdHeader = "hue-bridgeid:";
constexpr std::string_view kCrLf = "\r\n";

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The characters that \s matches in a byte string.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A line as "." sees it: from `begin` up to the first CR or LF.
struct Line {
  std::string_view content;
  size_t next = 0;  // offset after the CR LF that must end it
  bool ends_with_crlf = false;
};

Line line_at(std::string_view text, size_t begin) {
  size_t end = begin;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
    ++end;
  }
  Line line;
  line.content = text.substr(begin, end - begin);
  line.ends_with_crlf = text.substr(end, 2) == kCrLf;
  line.next = end + 2;
  return line;
}

// "(.+):.+" over a whole line: the group ends at the last ":" that has a character on each side.
std::optional<std::string_view> host_before_last_colon(std::string_view content) {
  if (content.size() < 3) {
    return std::nullopt;
  }
  for (size_t p = content.size() - 2; p >= 1; --p) {
    if (content[p] == ':') {
      return content.substr(0, p);
    }
  }
  return std::nullopt;
}

// ".+IpBridge/(.+)" over a whole line: the group follows the last "IpBridge/" that has a
// character before it and at least one after it.
std::optional<std::string_view> version_after_last_ip_bridge(std::string_view content) {
  if (content.size() < kIpBridge.size() + 2) {
    return std::nullopt;
  }
  for (size_t q = content.size() - kIpBridge.size() - 1; q >= 1; --q) {
    if (content.substr(q, kIpBridge.size()) == kIpBridge) {
      return content.substr(q + kIpBridge.size());
    }
  }
  return std::nullopt;
}

struct Head {
  std::string_view ip;
  std::string_view api_version;
  size_t after_server_line = 0;  // offset of the line after SERVER's CR LF
};

// LOCATION and SERVER lines, shared by both forms; `at` is the offset of "LOCATION: http://".
std::optional<Head> match_head(std::string_view text, size_t at) {
  const Line location = line_at(text, at + kLocation.size());
  if (!location.ends_with_crlf) {
    return std::nullopt;
  }
  const auto ip = host_before_last_colon(location.content);
  if (!ip || text.substr(location.next, kServer.size()) != kServer) {
    return std::nullopt;
  }
  const Line server = line_at(text, location.next + kServer.size());
  if (!server.ends_with_crlf) {
    return std::nullopt;
  }
  const auto version = version_after_last_ip_bridge(server.content);
  if (!version) {
    return std::nullopt;
  }
  return Head{*ip, *version, server.next};
}

std::optional<SsdpReplyMatch> match_first_at(std::string_view text, size_t at) {
  const auto head = match_head(text, at);
  if (!head || text.substr(head->after_server_line, kSt.size()) != kSt) {
    return std::nullopt;
  }
  const Line st = line_at(text, head->after_server_line + kSt.size());
  if (st.content.empty() || !st.ends_with_crlf || text.substr(st.next, kUsn.size()) != kUsn) {
    return std::nullopt;
  }
  const size_t usn_begin = st.next + kUsn.size();
  const Line usn = line_at(text, usn_begin);
  // ".+-([0-9a-zA-Z]{12})::upnp:rootdevice": the rightmost "-" with a character before it.
  constexpr size_t kTail = 1 + 12 + kRootDevice.size();
  if (usn.content.size() < kTail + 1) {
    return std::nullopt;
  }
  for (size_t dash = usn.content.size() - kTail; dash >= 1; --dash) {
    if (usn.content[dash] != '-' || usn.content.substr(dash + 13, kRootDevice.size()) != kRootDevice) {
      continue;
    }
    const std::string_view mac = usn.content.substr(dash + 1, 12);
    bool all_alnum = true;
    for (char c : mac) {
      all_alnum = all_alnum && is_alnum(c);
    }
    if (!all_alnum) {
      continue;
    }
    SsdpReplyMatch match;
    match.ip = std::string(head->ip);
    match.api_version = std::string(head->api_version);
    match.mac_suffix = std::string(mac);
    size_t end = usn_begin + dash + 13 + kRootDevice.size();
    const std::string_view header = "\r\nhue-bridgeid:";
    if (text.substr(end, header.size()) == header) {
      end += header.size();
      while (end < text.size() && is_space(text[end])) {
        ++end;
      }
      const size_t id_begin = end;
      while (end < text.size() && is_alnum(text[end])) {
        ++end;
      }
      match.bridge_id = std::string(text.substr(id_begin, end - id_begin));
      match.has_bridge_id = true;
    }
    match.end = end;
    return match;
  }
  return std::nullopt;
}

std::optional<SsdpReplyMatch> match_second_at(std::string_view text, size_t at) {
  const auto head = match_head(text, at);
  if (!head || text.substr(head->after_server_line, kBridgeIdHeader.size()) != kBridgeIdHeader) {
    return std::nullopt;
  }
  size_t pos = head->after_server_line + kBridgeIdHeader.size();
  while (pos < text.size() && is_space(text[pos])) {
    ++pos;
  }
  if (pos >= text.size() || !is_alnum(text[pos])) {
    return std::nullopt;
  }
  const Line rest = line_at(text, pos + 1);
  if (rest.content.empty() || !rest.ends_with_crlf) {
    return std::nullopt;
  }
  SsdpReplyMatch match;
  match.ip = std::string(head->ip);
  match.api_version = std::string(head->api_version);
  match.bridge_id = std::string(text.substr(pos, 1 + rest.content.size()));
  match.has_bridge_id = true;
  match.end = rest.next;
  return match;
}

template <typename MatchAt>
std::optional<SsdpReplyMatch> find_leftmost(std::string_view text, size_t from, MatchAt match_at) {
  for (size_t at = text.find(kLocation, from); at != std::string_view::npos; at = text.find(kLocation, at + 1)) {
    if (auto match = match_at(text, at)) {
      return match;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<SsdpReplyMatch> SsdpReplyMatcher::find_first_form(std::string_view text, size_t from) {
  return find_leftmost(text, from, match_first_at);
}

std::optional<SsdpReplyMatch> SsdpReplyMatcher::find_second_form(std::string_view text, size_t from) {
  return find_leftmost(text, from, match_second_at);
}

}  // namespace discovery

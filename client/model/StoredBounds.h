#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "client/model/Json.h"

namespace huestream {

// What the client keeps of a bridge, whatever the bridge or the bridge file says, so that what it holds,
// copies with every clone of a bridge and writes into the bridge file stays small: the bridge file's record
// of a bridge takes about 1 MB at most, every text at its bound, and 0.5 MB for the largest configuration
// that a reply may carry.
//
// A bridge allows names of at most 32 characters (128 bytes of UTF-8 at most); its ids, models, versions and
// user names are shorter. A longer text is cut to its first characters within the bound; an id beyond it
// names nothing that a bridge could have, and what it names is not read.
constexpr size_t kMaxStoredTextBytes = 128;
// A bridge keeps at most 64 groups of every kind, few of them entertainment areas, an area streams at most
// 20 lights, and the bridge keeps some hundreds of scenes of every kind: the client keeps the first 32
// entertainment groups, the first 32 lights of each, and the first 256 of their scenes.
constexpr size_t kMaxStoredGroups = 32;
constexpr size_t kMaxStoredGroupLights = 32;
constexpr size_t kMaxStoredScenes = 256;

// The text cut to the bound, between two characters.
inline std::string StoredText(std::string_view text) { return std::string(json::Cut(text, kMaxStoredTextBytes)); }

// The member of a JSON object as a stored text (converted as json::GetText does, empty when absent), without
// a copy of a longer text.
inline std::string StoredMember(const JsonNode& node, std::string_view key) {
  if (const std::string* text = json::FindText(node, key)) {
    return StoredText(*text);
  }
  return StoredText(json::GetText(node, key));
}

inline bool IsStorableId(std::string_view id) { return id.size() <= kMaxStoredTextBytes; }

}  // namespace huestream

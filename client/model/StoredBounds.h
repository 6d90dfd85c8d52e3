#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "client/model/Json.h"

namespace huestream {

// What the client keeps of a bridge, whatever the bridge or the bridge file says, so that what it holds,
// copies with every clone of a bridge and writes into the bridge file stays small: the bridge file's record
// of a bridge takes about 3 MB at most, every text and count at its bound.
//
// A bridge allows names of at most 32 characters (128 bytes of UTF-8 at most); its ids, models, versions and
// user names are shorter. A longer text is cut to its first characters within the bound; an id beyond it
// names nothing that a bridge could have, and what it names is not read.
constexpr size_t kMaxStoredTextBytes = 128;
// The counts are above what any bridge holds, so that they cut only what a bridge cannot have said: a
// bridge keeps at most 64 groups of every kind, entertainment areas among them; the device shows at most
// 64 lights of its group, and an area holds fewer; a bridge keeps some hundreds of scenes of every kind.
// The client keeps the first 64 entertainment groups, the first 64 lights of each, and the first 1,024 of
// their scenes.
constexpr size_t kMaxStoredGroups = 64;
constexpr size_t kMaxStoredGroupLights = 64;
constexpr size_t kMaxStoredScenes = 1024;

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

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace support {

// A JSON value. Objects keep their members in the order in which they were added, so a document
// is written in the order in which its writer appended the members.
using JsonNode = nlohmann::ordered_json;

// The one place where text from outside becomes JSON. Every reader of what a peer answers (the
// bridge's replies, the candidate check, the discovery service's list) and of the bridge file goes
// through here, so they all share the same leniency:
// - nothing throws: text that is not a JSON document reads as a null value, on which every key is
//   absent;
// - comments (// and /* */) are allowed;
// - when an object holds a key more than once, the first occurrence counts;
// - bytes that are not UTF-8 are read as U+FFFD and written as U+FFFD;
// - values nested deeper than kMaxDepth are dropped, so no reply can exhaust the stack of a later
//   copy, comparison or write;
// - a text of more than kMaxValues values, or whose tree would cost more than kMaxBytes of memory, is
//   not a document, so that no reply of at most 16 MiB becomes a tree of a quarter of the address space
//   (a value of a few bytes costs tens in a tree);
// - a value of one kind read as another is converted by the As and Get functions; a reader that
//   takes text only asks with FindText instead.
namespace json {

constexpr int kMaxDepth = 64;
// Every value counts, containers included, also one that is dropped. A bridge's configuration of
// 16 MiB with a hundred thousand lights holds about 1.4 million.
constexpr size_t kMaxValues = 2'000'000;
constexpr size_t kAnyNumberOfValues = static_cast<size_t>(-1);
// What a tree may cost: its values, texts and keys as this build lays them out on the heap, the room that
// its arrays and objects reserve for growth, the set of keys through which a large object finds repeated
// ones, and the repaired copy of a text that is not UTF-8. The largest configuration that a bridge could
// have (16 MiB, a hundred thousand lights) costs 84 MiB in the 32-bit build and 112 MiB in a 64-bit one,
// whose pointers and texts take more room.
constexpr size_t kMaxBytes = (sizeof(void*) >= 8 ? 128u : 96u) * 1024 * 1024;
constexpr size_t kAnyLength = static_cast<size_t>(-1);

// What a document may hold and cost once read.
struct Limits {
  size_t maxValues = kMaxValues;
  size_t maxBytes = kMaxBytes;
  // Containers nested deeper than this (at most kMaxDepth) are dropped; 1 keeps the top container's own
  // values only.
  int maxDepth = kMaxDepth;
  // A longer text or key is cut to its first characters that fit.
  size_t maxTextBytes = kAnyLength;
};

// Parses a whole document within the limits; anything that is not one gives a null value.
JsonNode Parse(std::string_view text, const Limits& limits = {});
// The same, but tells a text that is not a document (none) from the document null.
std::optional<JsonNode> ParseDocument(std::string_view text, const Limits& limits = {});

// Writes the value: indented over several lines when formatted, else on one line.
std::string Write(const JsonNode& node, bool formatted = true);

// The member of an object, or nullptr when the node is not an object or has no such member.
const JsonNode* Find(const JsonNode& node, std::string_view key);

// The member when it is a string, or nullptr (absent, of another kind, or not an object).
const std::string* FindText(const JsonNode& node, std::string_view key);

// Conversions of any kind of value:
// text      strings as they are, numbers in decimal, flags as "true"/"false", others empty;
// numbers   numbers (saturated to the range of the result, NaN as 0), flags as 0/1, the leading
//           decimal number of a string, others 0;
// flags     flags, numbers other than 0, the strings "true" and "1"; others false.
std::string AsText(const JsonNode& node);
int32_t AsInt32(const JsonNode& node);
int64_t AsInt64(const JsonNode& node);
double AsDouble(const JsonNode& node);
bool AsBool(const JsonNode& node);

// The converted member, or the default when the node has no such member.
std::string GetText(const JsonNode& node, std::string_view key, std::string_view defaultValue = {});
int32_t GetInt32(const JsonNode& node, std::string_view key, int32_t defaultValue = 0);
int64_t GetInt64(const JsonNode& node, std::string_view key, int64_t defaultValue = 0);
double GetDouble(const JsonNode& node, std::string_view key, double defaultValue = 0.0);
bool GetBool(const JsonNode& node, std::string_view key, bool defaultValue = false);

// Replaces every byte sequence that is not UTF-8 by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// The longest start of a UTF-8 text that has at most `maxBytes` bytes and ends between two characters.
std::string_view Cut(std::string_view text, size_t maxBytes);

}  // namespace json
}  // namespace support

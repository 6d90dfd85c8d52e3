#include "support/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace support::json {

namespace {

using ObjectStorage = std::vector<std::pair<const std::string, JsonNode>>;

// An object of more members than this checks repeated keys through a hash set.
constexpr size_t kLinearKeyCheckLimit = 16;

// What the heap adds to each block that it hands out, about.
constexpr size_t kBlockBytes = 2 * sizeof(void*);

// What a text costs beside the place that holds it: a text longer than the room inside the string itself
// has a block of its own, as large as the room that the parser's buffer grew to.
size_t TextBytes(const std::string& text) {
  static const size_t kInline = std::string().capacity();
  return text.capacity() > kInline ? text.capacity() + 1 + kBlockBytes : 0;
}

// Builds the value from the parser's events, keeping the first of repeated keys and dropping what
// lies too deep. Ends the parse at the value beyond the budget of values or of bytes.
class LenientBuilder {
 public:
  LenientBuilder(const Limits& limits, size_t spentBytes)
      : limits_(limits), maxDepth_(std::min(limits.maxDepth, kMaxDepth)), bytes_(spentBytes) {}

  using string_t = JsonNode::string_t;
  using binary_t = JsonNode::binary_t;

  JsonNode TakeRoot() { return std::move(root_); }

  bool null() { return Add(JsonNode(nullptr)); }
  bool boolean(bool value) { return Add(JsonNode(value)); }
  bool number_integer(JsonNode::number_integer_t value) { return Add(JsonNode(value)); }
  bool number_unsigned(JsonNode::number_unsigned_t value) { return Add(JsonNode(value)); }
  bool number_float(JsonNode::number_float_t value, const string_t& /*text*/) { return Add(JsonNode(value)); }
  bool string(string_t& value) {
    CutToLimit(value);
    const size_t cost = sizeof(string_t) + kBlockBytes + TextBytes(value);
    return Add(JsonNode(std::move(value)), cost);
  }
  bool binary(binary_t& /*value*/) { return Add(JsonNode(nullptr)); }

  bool start_object(std::size_t /*elements*/) {
    return Open(JsonNode::object(), sizeof(JsonNode::object_t) + kBlockBytes);
  }
  bool start_array(std::size_t /*elements*/) {
    return Open(JsonNode::array(), sizeof(JsonNode::array_t) + kBlockBytes);
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t& key) {
    if (ignoreDepth_ > 0 || frames_.empty()) {
      return true;
    }
    CutToLimit(key);
    Frame& frame = frames_.back();
    frame.skipNext = IsRepeated(frame, key);
    if (!frame.skipNext) {
      frame.key = std::move(key);
    }
    return WithinBytes();
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

 private:
  struct Frame {
    JsonNode* container;
    std::string key;
    bool skipNext = false;
    std::unordered_set<std::string> keys;  // filled once the object has grown past the limit
  };

  void CutToLimit(string_t& text) const {
    if (text.size() > limits_.maxTextBytes) {
      text.resize(Cut(text, limits_.maxTextBytes).size());
      text.shrink_to_fit();
    }
  }

  void RememberKey(Frame& frame, const std::string& key) {
    if (frame.keys.insert(key).second) {
      // The key's own copy, its node in the set and its place among the buckets.
      bytes_ += sizeof(std::string) + TextBytes(key) + 2 * sizeof(void*) + kBlockBytes + sizeof(void*);
    }
  }

  bool IsRepeated(Frame& frame, const std::string& key) {
    const auto& members = frame.container->get_ref<const JsonNode::object_t&>();
    if (!frame.keys.empty()) {
      const bool repeated = frame.keys.contains(key);
      if (!repeated) {
        RememberKey(frame, key);
      }
      return repeated;
    }
    for (const auto& member : members) {
      if (member.first == key) {
        return true;
      }
    }
    if (members.size() + 1 > kLinearKeyCheckLimit) {
      for (const auto& member : members) {
        RememberKey(frame, member.first);
      }
      RememberKey(frame, key);
    }
    return false;
  }

  // Places the value in the open container, counting the room that the container's growth takes; returns
  // where it went, or nullptr when it is dropped.
  JsonNode* Place(JsonNode&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.container->is_object()) {
      if (frame.skipNext) {
        frame.skipNext = false;
        return nullptr;
      }
      auto& members = static_cast<ObjectStorage&>(frame.container->get_ref<JsonNode::object_t&>());
      bytes_ += TextBytes(frame.key);
      const size_t before = members.capacity();
      members.emplace_back(std::move(frame.key), std::move(value));
      bytes_ += (members.capacity() - before) * sizeof(ObjectStorage::value_type);
      return &members.back().second;
    }
    auto& elements = frame.container->get_ref<JsonNode::array_t&>();
    const size_t before = elements.capacity();
    elements.push_back(std::move(value));
    bytes_ += (elements.capacity() - before) * sizeof(JsonNode);
    return &elements.back();
  }

  // `cost` is what the value holds beside its place in the container.
  bool Add(JsonNode&& value, size_t cost = 0) {
    if (!WithinBudget()) {
      return false;
    }
    if (ignoreDepth_ == 0 && Place(std::move(value)) != nullptr) {
      bytes_ += cost;
    }
    return WithinBytes();
  }

  bool Open(JsonNode&& container, size_t cost) {
    if (!WithinBudget()) {
      return false;
    }
    if (ignoreDepth_ > 0 || frames_.size() >= static_cast<size_t>(maxDepth_)) {
      ++ignoreDepth_;
      return true;
    }
    JsonNode* placed = Place(std::move(container));
    if (placed == nullptr) {
      ++ignoreDepth_;
      return true;
    }
    bytes_ += cost;
    frames_.push_back(Frame{placed, {}, false, {}});
    return WithinBytes();
  }

  bool Close() {
    if (ignoreDepth_ > 0) {
      --ignoreDepth_;
    } else if (!frames_.empty()) {
      frames_.pop_back();
    }
    return true;
  }

  bool WithinBudget() { return ++values_ <= limits_.maxValues; }
  bool WithinBytes() const { return bytes_ <= limits_.maxBytes; }

  JsonNode root_;
  std::vector<Frame> frames_;
  int ignoreDepth_ = 0;
  const Limits limits_;
  const int maxDepth_;
  size_t values_ = 0;
  size_t bytes_;
};

// Length of the UTF-8 sequence at the start of the text, or 0 when it is not one. Sets
// validPrefix to the number of bytes that begin a sequence which then breaks off.
size_t Utf8SequenceLength(std::string_view text, size_t& validPrefix) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  validPrefix = 1;
  if (lead < 0x80) {
    return 1;
  }
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size()) {
      return 0;
    }
    const unsigned char next = byte(i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) {
      return 0;
    }
    validPrefix = i + 1;
  }
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t prefix = 0;
    const size_t length = Utf8SequenceLength(text.substr(i), prefix);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  return text.substr(i);
}

// The leading decimal integer of a text (blanks and a sign allowed), saturated; 0 when none.
int64_t LeadingInteger(std::string_view text) {
  text = TrimLeft(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  for (char c : text) {
    if (c < '0' || c > '9') {
      break;
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    // Checked before it grows, so that it cannot wrap: kLimit itself is still a magnitude (of the
    // smallest value), anything beyond saturates.
    if (magnitude > (kLimit - digit) / 10) {
      return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    magnitude = magnitude * 10 + digit;
  }
  if (magnitude == kLimit) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

double LeadingNumber(std::string_view text) {
  text = TrimLeft(text);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  }
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || std::isnan(value)) {
    return 0.0;
  }
  return value;
}

template <typename Int>
Int Saturate(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double kMax = static_cast<double>(std::numeric_limits<Int>::max());
  constexpr double kMin = static_cast<double>(std::numeric_limits<Int>::min());
  if (value >= kMax) {
    return std::numeric_limits<Int>::max();
  }
  if (value <= kMin) {
    return std::numeric_limits<Int>::min();
  }
  return static_cast<Int>(value);
}

}  // namespace

namespace {

// Calls `piece` with each run of valid bytes and with each replacement character, in order.
template <typename Piece>
void ForEachRepairedPiece(std::string_view text, Piece&& piece) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (size_t i = 0; i < text.size();) {
    size_t prefix = 0;
    const size_t length = Utf8SequenceLength(text.substr(i), prefix);
    if (length == 0) {
      piece(kReplacement);
      i += prefix;
    } else {
      piece(text.substr(i, length));
      i += length;
    }
  }
}

size_t RepairedSize(std::string_view text) {
  size_t size = 0;
  ForEachRepairedPiece(text, [&size](std::string_view piece) { size += piece.size(); });
  return size;
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
  std::string result;
  result.reserve(RepairedSize(text));
  ForEachRepairedPiece(text, [&result](std::string_view piece) { result.append(piece); });
  return result;
}

std::string_view Cut(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) {
    return text;
  }
  size_t end = maxBytes;
  // Back to the start of the character that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

std::optional<JsonNode> ParseDocument(std::string_view text, const Limits& limits) {
  try {
    std::string repaired;
    if (!IsValidUtf8(text)) {
      // The repair may triple the text; its copy counts against the tree's bytes while the tree is built.
      if (RepairedSize(text) > limits.maxBytes) {
        return std::nullopt;
      }
      repaired = ToValidUtf8(text);
      text = repaired;
    }
    LenientBuilder builder(limits, repaired.size());
    const bool parsed = JsonNode::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/true);
    if (!parsed) {
      return std::nullopt;
    }
    return builder.TakeRoot();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

JsonNode Parse(std::string_view text, const Limits& limits) {
  std::optional<JsonNode> document = ParseDocument(text, limits);
  return document ? std::move(*document) : JsonNode();
}

std::string Write(const JsonNode& node, bool formatted) {
  try {
    return node.dump(formatted ? 2 : -1, ' ', false, JsonNode::error_handler_t::replace);
  } catch (const std::exception&) {
    return std::string();
  }
}

const JsonNode* Find(const JsonNode& node, std::string_view key) {
  if (!node.is_object()) {
    return nullptr;
  }
  for (const auto& member : node.get_ref<const JsonNode::object_t&>()) {
    if (member.first == key) {
      return &member.second;
    }
  }
  return nullptr;
}

const std::string* FindText(const JsonNode& node, std::string_view key) {
  const JsonNode* member = Find(node, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

std::string AsText(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::value_t::string:
      return node.get_ref<const std::string&>();
    case JsonNode::value_t::boolean:
      return node.get<bool>() ? "true" : "false";
    case JsonNode::value_t::number_integer:
    case JsonNode::value_t::number_unsigned:
    case JsonNode::value_t::number_float:
      return Write(node, false);
    default:
      return std::string();
  }
}

int64_t AsInt64(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::value_t::number_integer:
      return node.get<int64_t>();
    case JsonNode::value_t::number_unsigned: {
      const uint64_t value = node.get<uint64_t>();
      return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                : static_cast<int64_t>(value);
    }
    case JsonNode::value_t::number_float:
      return Saturate<int64_t>(node.get<double>());
    case JsonNode::value_t::boolean:
      return node.get<bool>() ? 1 : 0;
    case JsonNode::value_t::string:
      return LeadingInteger(node.get_ref<const std::string&>());
    default:
      return 0;
  }
}

int32_t AsInt32(const JsonNode& node) {
  if (node.is_number_float()) {
    return Saturate<int32_t>(node.get<double>());
  }
  const int64_t value = AsInt64(node);
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

double AsDouble(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::value_t::number_integer:
      return static_cast<double>(node.get<int64_t>());
    case JsonNode::value_t::number_unsigned:
      return static_cast<double>(node.get<uint64_t>());
    case JsonNode::value_t::number_float:
      return node.get<double>();
    case JsonNode::value_t::boolean:
      return node.get<bool>() ? 1.0 : 0.0;
    case JsonNode::value_t::string:
      return LeadingNumber(node.get_ref<const std::string&>());
    default:
      return 0.0;
  }
}

bool AsBool(const JsonNode& node) {
  switch (node.type()) {
    case JsonNode::value_t::boolean:
      return node.get<bool>();
    case JsonNode::value_t::number_integer:
    case JsonNode::value_t::number_unsigned:
      return node.get<int64_t>() != 0;
    case JsonNode::value_t::number_float: {
      const double value = node.get<double>();
      return !std::isnan(value) && value != 0.0;
    }
    case JsonNode::value_t::string: {
      const std::string& text = node.get_ref<const std::string&>();
      return text == "true" || text == "1";
    }
    default:
      return false;
  }
}

std::string GetText(const JsonNode& node, std::string_view key, std::string_view defaultValue) {
  const JsonNode* member = Find(node, key);
  return member != nullptr ? AsText(*member) : std::string(defaultValue);
}

int32_t GetInt32(const JsonNode& node, std::string_view key, int32_t defaultValue) {
  const JsonNode* member = Find(node, key);
  return member != nullptr ? AsInt32(*member) : defaultValue;
}

int64_t GetInt64(const JsonNode& node, std::string_view key, int64_t defaultValue) {
  const JsonNode* member = Find(node, key);
  return member != nullptr ? AsInt64(*member) : defaultValue;
}

double GetDouble(const JsonNode& node, std::string_view key, double defaultValue) {
  const JsonNode* member = Find(node, key);
  return member != nullptr ? AsDouble(*member) : defaultValue;
}

bool GetBool(const JsonNode& node, std::string_view key, bool defaultValue) {
  const JsonNode* member = Find(node, key);
  return member != nullptr ? AsBool(*member) : defaultValue;
}

}  // namespace support::json

#include "support/Json.h"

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

// Builds the value from the parser's events, keeping the first of repeated keys and dropping what
// lies too deep. Ends the parse at the value beyond the budget.
class LenientBuilder {
 public:
  explicit LenientBuilder(size_t maxValues) : maxValues_(maxValues) {}

  using string_t = JsonNode::string_t;
  using binary_t = JsonNode::binary_t;

  JsonNode TakeRoot() { return std::move(root_); }

  bool null() { return Add(JsonNode(nullptr)); }
  bool boolean(bool value) { return Add(JsonNode(value)); }
  bool number_integer(JsonNode::number_integer_t value) { return Add(JsonNode(value)); }
  bool number_unsigned(JsonNode::number_unsigned_t value) { return Add(JsonNode(value)); }
  bool number_float(JsonNode::number_float_t value, const string_t& /*text*/) { return Add(JsonNode(value)); }
  bool string(string_t& value) { return Add(JsonNode(std::move(value))); }
  bool binary(binary_t& /*value*/) { return Add(JsonNode(nullptr)); }

  bool start_object(std::size_t /*elements*/) { return Open(JsonNode::object()); }
  bool start_array(std::size_t /*elements*/) { return Open(JsonNode::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t& key) {
    if (ignoreDepth_ > 0 || frames_.empty()) {
      return true;
    }
    Frame& frame = frames_.back();
    frame.skipNext = IsRepeated(frame, key);
    if (!frame.skipNext) {
      frame.key = std::move(key);
    }
    return true;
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

  bool IsRepeated(Frame& frame, const std::string& key) {
    const auto& members = frame.container->get_ref<const JsonNode::object_t&>();
    if (!frame.keys.empty()) {
      return !frame.keys.insert(key).second;
    }
    for (const auto& member : members) {
      if (member.first == key) {
        return true;
      }
    }
    if (members.size() + 1 > kLinearKeyCheckLimit) {
      for (const auto& member : members) {
        frame.keys.insert(member.first);
      }
      frame.keys.insert(key);
    }
    return false;
  }

  // Places the value in the open container; returns where it went, or nullptr when it is dropped.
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
      members.emplace_back(std::move(frame.key), std::move(value));
      return &members.back().second;
    }
    auto& elements = frame.container->get_ref<JsonNode::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
  }

  bool Add(JsonNode&& value) {
    if (!WithinBudget()) {
      return false;
    }
    if (ignoreDepth_ == 0) {
      Place(std::move(value));
    }
    return true;
  }

  bool Open(JsonNode&& container) {
    if (!WithinBudget()) {
      return false;
    }
    if (ignoreDepth_ > 0 || frames_.size() >= static_cast<size_t>(kMaxDepth)) {
      ++ignoreDepth_;
      return true;
    }
    JsonNode* placed = Place(std::move(container));
    if (placed == nullptr) {
      ++ignoreDepth_;
      return true;
    }
    frames_.push_back(Frame{placed, {}, false, {}});
    return true;
  }

  bool Close() {
    if (ignoreDepth_ > 0) {
      --ignoreDepth_;
    } else if (!frames_.empty()) {
      frames_.pop_back();
    }
    return true;
  }

  bool WithinBudget() { return ++values_ <= maxValues_; }

  JsonNode root_;
  std::vector<Frame> frames_;
  int ignoreDepth_ = 0;
  const size_t maxValues_;
  size_t values_ = 0;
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

std::string ToValidUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t prefix = 0;
    const size_t length = Utf8SequenceLength(text.substr(i), prefix);
    if (length == 0) {
      result += "\xEF\xBF\xBD";
      i += prefix;
    } else {
      result.append(text.substr(i, length));
      i += length;
    }
  }
  return result;
}

std::optional<JsonNode> ParseDocument(std::string_view text, size_t maxValues) {
  try {
    std::string repaired;
    if (!IsValidUtf8(text)) {
      repaired = ToValidUtf8(text);
      text = repaired;
    }
    LenientBuilder builder(maxValues);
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

JsonNode Parse(std::string_view text, size_t maxValues) {
  std::optional<JsonNode> document = ParseDocument(text, maxValues);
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

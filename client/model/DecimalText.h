#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace huestream {

// Small scanners for the numbers inside texts that come from a bridge. They walk the text once
// and use no recursion, so a text of any length is safe.

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of decimal digits at the start of the text.
inline size_t DigitRunLength(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && IsDecimalDigit(text[length])) {
    ++length;
  }
  return length;
}

// The value of a run of decimal digits, or nothing when the run is empty or its value does not fit
// a 32-bit signed integer (leading zeros do not count against it).
inline std::optional<int32_t> ParseDigitRun(std::string_view digits) {
  if (digits.empty()) {
    return std::nullopt;
  }
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDecimalDigit(c)) {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<int32_t>(value);
}

}  // namespace huestream

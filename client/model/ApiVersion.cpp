#include "client/model/ApiVersion.h"

#include <optional>
#include <string_view>
#include <utility>

#include "client/model/DecimalText.h"

namespace huestream {

namespace {

struct VersionNumbers {
  std::string_view major;
  std::string_view minor;
  std::string_view build;
};

// Three digit runs joined by single dots, starting at the start of the text.
std::optional<VersionNumbers> VersionAt(std::string_view text) {
  VersionNumbers numbers;
  std::string_view* parts[] = {&numbers.major, &numbers.minor, &numbers.build};
  for (size_t part = 0; part < 3; ++part) {
    const size_t digits = DigitRunLength(text);
    if (digits == 0) {
      return std::nullopt;
    }
    *parts[part] = text.substr(0, digits);
    text.remove_prefix(digits);
    if (part < 2) {
      if (text.empty() || text[0] != '.') {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
  }
  return numbers;
}

}  // namespace

ApiVersion::ApiVersion(int32_t major, int32_t minor, int32_t build)
    : text_(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build)),
      valid_(true),
      major_(major),
      minor_(minor),
      build_(build) {}

ApiVersion::ApiVersion(std::string text) : text_(std::move(text)) { Parse(); }

void ApiVersion::Parse() {
  const std::string_view text = text_;
  for (size_t start = 0; start < text.size(); ++start) {
    if (!IsDecimalDigit(text[start]) || (start > 0 && IsDecimalDigit(text[start - 1]))) {
      continue;  // a match starting inside a run would have started at the run's start
    }
    const auto numbers = VersionAt(text.substr(start));
    if (!numbers) {
      continue;
    }
    const auto major = ParseDigitRun(numbers->major);
    const auto minor = ParseDigitRun(numbers->minor);
    const auto build = ParseDigitRun(numbers->build);
    if (major && minor && build) {
      valid_ = true;
      major_ = *major;
      minor_ = *minor;
      build_ = *build;
    }
    return;  // the first match counts, also when its numbers are too long
  }
}

bool operator<(const ApiVersion& left, const ApiVersion& right) {
  if (left.major_ != right.major_) return left.major_ < right.major_;
  if (left.minor_ != right.minor_) return left.minor_ < right.minor_;
  return left.build_ < right.build_;
}

}  // namespace huestream

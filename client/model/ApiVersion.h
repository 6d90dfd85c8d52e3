#pragma once

#include <cstdint>
#include <string>

namespace huestream {

// A bridge's API version: the first "<digits>.<digits>.<digits>" of a text, compared number by
// number.
class ApiVersion {
 public:
  // Valid; the text is "major.minor.build".
  ApiVersion(int32_t major, int32_t minor, int32_t build);
  // Valid when the text holds three dot-separated numbers, each fitting a 32-bit signed integer;
  // otherwise not valid and all numbers 0. The text is kept as given.
  explicit ApiVersion(std::string text);
  virtual ~ApiVersion() = default;

  const std::string& GetText() const { return text_; }
  bool IsValid() const { return valid_; }
  int32_t GetMajor() const { return major_; }
  int32_t GetMinor() const { return minor_; }
  int32_t GetBuild() const { return build_; }

  // Compares the numbers only; callers check validity first.
  friend bool operator<(const ApiVersion& left, const ApiVersion& right);

 private:
  void Parse();

  std::string text_;
  bool valid_ = false;
  int32_t major_ = 0;
  int32_t minor_ = 0;
  int32_t build_ = 0;
};

}  // namespace huestream

#pragma once

#include <memory>
#include <string>
#include <utility>

namespace huestream {

// A text that one thread may replace while other threads read or copy it: each reader gets the
// old text or the new one, whole.
class SharedText {
 public:
  SharedText() = default;
  SharedText(const SharedText& other) : text_(std::atomic_load(&other.text_)) {}
  SharedText& operator=(const SharedText& other) {
    if (this != &other) {
      std::atomic_store(&text_, std::atomic_load(&other.text_));
    }
    return *this;
  }

  std::string Get() const {
    const auto text = std::atomic_load(&text_);
    return text ? *text : std::string();
  }

  void Set(std::string text) { std::atomic_store(&text_, std::make_shared<const std::string>(std::move(text))); }

 private:
  std::shared_ptr<const std::string> text_;
};

}  // namespace huestream

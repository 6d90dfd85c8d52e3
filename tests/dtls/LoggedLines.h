#pragma once

// What the DTLS client says while one of these lives: the library log's entries, and whatever reached this
// process's standard output and standard error meanwhile, which a library must leave to its host.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>

#include "support/Logger.h"

namespace huestream {

class LoggedLines {
 public:
  LoggedLines() {
    support::set_log_sink([this](support::LogComponent component, support::LogLevel, std::string_view text) {
      if (component != support::LogComponent::StreamDtls) return;
      std::lock_guard guard(lock_);
      text_.append(text).push_back('\n');
    });
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
  }
  ~LoggedLines() {
    EndCapture();
    support::set_log_sink({});
  }
  LoggedLines(const LoggedLines&) = delete;
  LoggedLines& operator=(const LoggedLines&) = delete;

  // The entries so far, each text followed by a line end.
  std::string Text() {
    std::lock_guard guard(lock_);
    return text_;
  }
  // Ends capturing the standard streams: what reached them.
  std::string Printed() {
    EndCapture();
    return printed_;
  }

 private:
  void EndCapture() {
    if (capturing_) {
      printed_ = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
      capturing_ = false;
    }
  }

  std::mutex lock_;
  std::string text_;
  bool capturing_ = true;
  std::string printed_;
};

}  // namespace huestream

#pragma once
// Secret redaction. Credentials such as a user name that is part of a device's
// URLs, or a key, must never reach a log. Whoever learns such a value registers
// it; from then on the logger replaces every occurrence in every line with
// "***". Registered values are kept until the last release of the process
// services (support/ProcessServices.h), when no client that learnt them is left.
//
// Any thread may call these.

#include <string>
#include <string_view>

namespace support {

// Texts shorter than this are not registered: they would mask ordinary words.
inline constexpr std::size_t kMinimumSecretLength = 8;

// Registers a secret. Empty or too short texts are ignored.
void register_secret(std::string_view secret);

// The text with every registered secret replaced by "***".
[[nodiscard]] std::string redact_secrets(std::string_view text);

// The URL with its path reduced to its first segment: "http://h/api/abc/lights"
// becomes "http://h/api/***". For logging URLs that carry a credential in their
// path before that credential has been registered. The query is dropped too.
[[nodiscard]] std::string redact_url_path(std::string_view url);

}  // namespace support

#pragma once
// Conversions between the module's narrow texts (UTF-8) and the wide texts of the platform and the log.
// Bytes that are not UTF-8 become U+FFFD; nothing throws but allocation.

#include <string>
#include <string_view>

// UTF-8 to UTF-16 code units.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
// UTF-8 to the platform's wide text (UTF-16 on Windows, UTF-32 elsewhere).
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);
// The platform's wide text to UTF-8.
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);
// A path's native text (wide on Windows, UTF-8 bytes elsewhere) as UTF-8, without the locale.
[[nodiscard]] inline std::string NativeToUtf8(const std::wstring& text) { return WideToUtf8(text); }
[[nodiscard]] inline std::string NativeToUtf8(const std::string& text) { return text; }

/*
 * Converts between UTF-8 and wide text one code point at a time. NextCodePoint consumes the front
 * of the input and removes at least one byte per call, so the loops over it end; the Append
 * helpers encode the resulting point. Damaged input never stops a conversion, it only leaves
 * replacement characters in the output.
 */
#include "device_module/Utf16.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from the front of text and removes its bytes.
char32_t NextCodePoint(std::string_view& text) {
  // Needs a non-empty text. The cast matters: where char is signed, a byte such as 0xE2 would be
  // negative and miss the range tests.
  const auto lead = static_cast<unsigned char>(text[0]);
  int length = 1;
  char32_t point = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0x80) {
    // A continuation byte, or a lead byte that no sequence of UTF-8 begins with (C0, C1, F5 to FF).
    text.remove_prefix(1);
    return kReplacement;
  }
  if (length == 1) {
    text.remove_prefix(1);
    return point;
  }
  if (text.size() < static_cast<size_t>(length)) {
    // A sequence cut short loses only its lead byte, so the rest is judged afresh: E2 82 at the
    // end gives two U+FFFD.
    text.remove_prefix(1);
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      // The offending byte stays in the text, because it may begin a valid character: C3 41 gives
      // U+FFFD, then "A".
      text.remove_prefix(1);
      return kReplacement;
    }
    point = (point << 6) | (next & 0x3F);
  }
  // Rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and the three bytes together
  // become one U+FFFD.
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  text.remove_prefix(length);
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
  return point;
}

template <class String>
void AppendUtf16(String& out, char32_t point) {
  using Unit = typename String::value_type;
  if (point < 0x10000) {
    out.push_back(static_cast<Unit>(point));
  } else {
    // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
    point -= 0x10000;
    out.push_back(static_cast<Unit>(0xD800 + (point >> 10)));
    out.push_back(static_cast<Unit>(0xDC00 + (point & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  while (!text.empty()) AppendUtf16(out, NextCodePoint(text));
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  while (!text.empty()) {
    const char32_t point = NextCodePoint(text);
    if constexpr (sizeof(wchar_t) == 2) {
      AppendUtf16(out, point);
    } else {
      out.push_back(static_cast<wchar_t>(point));
    }
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto point = static_cast<char32_t>(static_cast<uint32_t>(text[i]));
    if constexpr (sizeof(wchar_t) == 2) {
      if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(static_cast<uint16_t>(text[i + 1]));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
          // increment keeps the low half from being read again.
          point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Catches halves left without a partner; a joined pair is at least 0x10000 and passes.
    if ((point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) point = kReplacement;
    AppendUtf8(out, point);
  }
  return out;
}

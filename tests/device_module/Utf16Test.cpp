// The module's UTF-8 decoder: every byte sequence that is not UTF-8 becomes U+FFFD.

#include <gtest/gtest.h>

#include <string>

#include "device_module/Utf16.h"

namespace {

TEST(Utf16, DecodesUtf8AndReplacesWhatIsNot) {
  struct Case {
    const char* bytes;
    std::u16string units;
  };
  const Case kCases[] = {
      {"A", u"A"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE6\x97\xA5", u"\u65E5"},
      {"\xF0\x9F\x92\xA1", u"\U0001F4A1"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Beyond U+10FFFF, overlong, a lone continuation, cut short.
      {"\xF4\x90\x80\x80", u"\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\x80"
       "A",
       u"\uFFFDA"},
      {"\xE6\x97", u"\uFFFD\uFFFD"},
      // Lead bytes F5 to FF start no sequence: each is replaced, and so is every continuation byte after it.
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF8\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xFC\x80\x80\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFE"
       "A",
       u"\uFFFDA"},
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units);
  }
}

}  // namespace

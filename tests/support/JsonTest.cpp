/*
 * Feeds the json helpers damaged, oversized, oddly typed and over-long input and pins down what
 * comes back. Most tests build a text, read it with json::Parse and question the node through Find
 * and the Get functions, which take a default for keys that are not found. ParseDocument returns
 * an optional instead, so tests use it where "no document" must be told apart from a valid value
 * such as null. A json::Limits passed with the text lowers the budgets of depth, text length and
 * bytes, which keeps those tests small. The tests share no state, only the small builders of keys
 * and texts.
 */
#include "support/Json.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace support {
namespace {

// Lists the keys of an object in the order the node holds them, so a comparison checks both the
// order and that no key appears twice.
std::vector<std::string> Keys(const JsonNode& node) {
  std::vector<std::string> keys;
  for (const auto& member : node.items()) {
    keys.push_back(member.key());
  }
  return keys;
}

TEST(JsonTest, TheFirstOfRepeatedKeysCounts) {
  const JsonNode node = json::Parse(R"({"a": 1, "b": {"x": "first", "x": "second"}, "a": 2})");
  EXPECT_EQ(json::GetInt32(node, "a"), 1);
  // The rule holds inside nested objects too, not just at the root.
  EXPECT_EQ(json::GetText(*json::Find(node, "b"), "x"), "first");
  EXPECT_EQ(Keys(node), (std::vector<std::string>{"a", "b"}));
}

// Same rule with a hundred keys already read, so a lookup that works for a handful of members is
// tested at size as well.
TEST(JsonTest, TheFirstOfRepeatedKeysCountsInALargeObject) {
  std::string text = "{";
  for (int i = 0; i < 100; ++i) {
    // Each member ends with a comma, so the tail added after the loop continues the same object.
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  }
  // Two of the three added members repeat a key, once with a text and once with a container whose
  // content must vanish with it. That leaves 100 + 1 members. Had a later value won, k50 would not
  // read as 50 nor k99 as 99.
  text += R"("k50": "again", "k99": {"deep": [1, 2]}, "last": true})";
  const JsonNode node = json::Parse(text);
  EXPECT_EQ(node.size(), 101u);
  EXPECT_EQ(json::GetInt32(node, "k50"), 50);
  EXPECT_EQ(json::GetInt32(node, "k99"), 99);
  EXPECT_TRUE(json::GetBool(node, "last"));
}

TEST(JsonTest, CommentsAreAllowed) {
  // Both comment styles appear, before the root and inside the object. The line breaks matter: a
  // line comment runs to the end of its line and would otherwise swallow the closing brace.
  const JsonNode node = json::Parse("// bridge file\n{ /* id */ \"Id\": \"7\" // end\n}");
  EXPECT_EQ(json::GetText(node, "Id"), "7");
}

TEST(JsonTest, BytesThatAreNotUtf8ReadAndWriteAsReplacementCharacters) {
  // The literal is split after \xFC because the following c is a hex digit and would be read as
  // part of the escape. E2 82 is the start of a three-byte character that the closing quote cuts
  // short; it becomes one replacement character, not two.
  const std::string text =
      "{\"Name\": \"K\xFC"
      "che\", \"Cut\": \"\xE2\x82\"}";
  const JsonNode node = json::Parse(text);
  EXPECT_EQ(json::GetText(node, "Name"),
            "K\xEF\xBF\xBD"
            "che");
  EXPECT_EQ(json::GetText(node, "Cut"), "\xEF\xBF\xBD");

  JsonNode written = JsonNode::object();
  // A node can hold bad bytes when it is filled by code instead of the parser, so writing has to
  // repair them as well. C3 announces a second byte, but 28 is a plain parenthesis: C3 is replaced
  // and the parenthesis stays.
  written["Name"] = std::string("Bad \xC3\x28 text");
  EXPECT_EQ(json::Write(written, false), "{\"Name\":\"Bad \xEF\xBF\xBD( text\"}");
}

TEST(JsonTest, TextThatIsNotADocumentReadsWithoutKeys) {
  // The list mixes broken texts with valid JSON whose root is not an object. A member read before
  // the error does not survive: the unclosed {"a": 1 yields no "a". The last text has an "a", but
  // one level down in an array, where Find on the root does not look.
  for (const char* text : {"", "   ", "{", "{\"a\": 1", "{\"a\": 1} trailing", "[1, 2", "nonsense",
                           "{\"a\": \"raw\ncontrol\"}", "{\"a\": 1,}", "\"text\"", "[{\"a\": 1}]"}) {
    SCOPED_TRACE(text);
    const JsonNode node = json::Parse(text);
    EXPECT_EQ(json::Find(node, "a"), nullptr);
    EXPECT_EQ(json::GetInt32(node, "a", -7), -7);
  }
  for (const char* text : {"", "{", "nonsense", "{\"a\": 1} trailing"}) {
    EXPECT_FALSE(json::ParseDocument(text).has_value()) << text;
  }
  // Any single JSON value is a document, with blanks around it allowed. This is what separates
  // ParseDocument from the checks above, where a text root and a broken text look the same.
  for (const char* text : {"null", " \"text\" ", "[]"}) {
    EXPECT_TRUE(json::ParseDocument(text).has_value()) << text;
  }
}

TEST(JsonTest, ValuesNestedTooDeepAreDropped) {
  // Far deeper than a parser or destructor that recurses once per level could be expected to
  // survive on an ordinary stack. The sibling "keep" shows that the excess is dropped without
  // losing the rest of the document.
  constexpr int kDepth = 200000;
  const std::string text = "{\"keep\": 1, \"deep\": " + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  const JsonNode node = json::Parse(text);
  EXPECT_EQ(json::GetInt32(node, "keep"), 1);

  // What is kept is at most kMaxDepth containers deep, so writing it needs no deep recursion.
  int depth = 0;
  // Follows the first element down until an empty array or a missing one. The innermost array is
  // empty and not counted, nor is the root object: [[[]]] under "deep" gives 2 although four
  // containers are nested. Hence the strict comparison below.
  for (const JsonNode* level = json::Find(node, "deep"); level != nullptr && level->is_array() && !level->empty();
       level = &level->front()) {
    ++depth;
  }
  EXPECT_LT(depth, json::kMaxDepth);
  EXPECT_FALSE(json::Write(node, true).empty());
}

// Reads each value through every getter. Fractions are cut toward zero (-1.9 gives -1), numbers
// out of range stop at the nearest limit, and a text is read up to the first character that does
// not fit, so " 42abc" gives 42 and "0.25" gives 0 as an integer.
TEST(JsonTest, ValuesOfOtherKindsAreConverted) {
  const JsonNode node = json::Parse(R"({
    "int": 12, "float": 1.9, "negfloat": -1.9, "text": " 42abc", "flag": true, "null": null,
    "huge": 1e300, "tiny": -1e300, "big": 18446744073709551615, "textfloat": "0.25",
    "object": {"a": 1}, "zero": 0, "one": "1", "textflag": "true"})");
  struct Case {
    const char* key;
    int32_t asInt;
    double asDouble;
    const char* asText;
    bool asBool;
    bool isText;  // taken by a reader of text only
  };
  // A double cannot hold this value exactly and rounds it to 2^64, which is also what the unsigned
  // integer becomes when converted.
  constexpr double kBig = 18446744073709551615.0;
  const Case cases[] = {
      {"int", 12, 12.0, "12", true, false},
      {"float", 1, 1.9, "1.9", true, false},
      {"negfloat", -1, -1.9, "-1.9", true, false},
      {"text", 42, 42.0, " 42abc", false, true},
      {"flag", 1, 1.0, "true", true, false},
      {"null", 0, 0.0, "", false, false},
      {"huge", std::numeric_limits<int32_t>::max(), 1e300, "1e+300", true, false},
      {"tiny", std::numeric_limits<int32_t>::min(), -1e300, "-1e+300", true, false},
      {"big", std::numeric_limits<int32_t>::max(), kBig, "18446744073709551615", true, false},
      {"textfloat", 0, 0.25, "0.25", false, true},
      {"object", 0, 0.0, "", false, false},
      {"zero", 0, 0.0, "0", false, false},
      {"one", 1, 1.0, "1", true, true},
      {"textflag", 0, 0.0, "true", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The defaults differ from the expected results on purpose: a key that is present never yields
    // the default here, even when its value is null or an object. Null therefore gives 0, not -99,
    // and "" rather than "default".
    EXPECT_EQ(json::GetInt32(node, c.key, -99), c.asInt);
    EXPECT_DOUBLE_EQ(json::GetDouble(node, c.key, -99.0), c.asDouble);
    EXPECT_EQ(json::GetText(node, c.key, "default"), c.asText);
    EXPECT_EQ(json::GetBool(node, c.key, true), c.asBool);
    // FindText does not convert: it points at the value if that is a text and is null otherwise,
    // so 12 has no text here although GetText returns "12".
    const std::string* text = json::FindText(node, c.key);
    EXPECT_EQ(text != nullptr, c.isText);
    if (text != nullptr) {
      EXPECT_EQ(*text, c.asText);
    }
  }
  EXPECT_EQ(json::FindText(node, "missing"), nullptr);
  EXPECT_EQ(json::GetInt64(node, "big"), std::numeric_limits<int64_t>::max());
}

TEST(JsonTest, TextsReadAsWholeNumbersSaturate) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    int64_t asInt64;
  };
  // The values sit on both sides of the 64-bit limits. 184467440737095516170 is ten times 2^64 + 1
  // and would wrap to 10, a plausible but wrong result. The last text shows that a leading blank
  // and a plus sign are accepted and that an inner blank ends the number.
  const Case cases[] = {
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"18446744073709551615", kMax},
      {"18446744073709551617", kMax},  // wraps to 1 when the magnitude overflows before it is checked
      {"184467440737095516170", kMax},
      {"99999999999999999999999999", kMax},
      {"-9223372036854775807", kMin + 1},
      {"-9223372036854775808", kMin},
      {"-18446744073709551617", kMin},
      {" +1844674407370955161 7", 1844674407370955161},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JsonNode text(c.text);
    EXPECT_EQ(json::AsInt64(text), c.asInt64);
    // Every number listed lies outside the 32-bit range, so its sign alone decides which limit is
    // expected.
    EXPECT_EQ(json::AsInt32(text),
              c.asInt64 > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
  }
}

// A text of `count` values: an array of count - 1 small numbers.
std::string ArrayOfValues(size_t count) {
  // The array itself is one of the values: a count of 3 gives [0,0], and a count of 1 gives [].
  std::string text = "[";
  for (size_t i = 1; i < count; ++i) {
    text += i > 1 ? ",0" : "0";
  }
  return text + "]";
}

TEST(JsonTest, ADocumentOfMoreValuesThanItsBudgetIsNotOne) {
  // Every value counts, containers too, wherever it lies and whether or not it is kept.
  const std::string atTheBudget = ArrayOfValues(json::kMaxValues);
  const std::optional<JsonNode> read = json::ParseDocument(atTheBudget);
  ASSERT_TRUE(read.has_value());
  // The array takes one value of the budget, so one less remains for its elements.
  EXPECT_EQ(read->size(), json::kMaxValues - 1);

  // The second: nested, and dropped as a repeated key.
  for (const std::string& text :
       {ArrayOfValues(json::kMaxValues + 1), "{\"a\": 1, \"a\": " + ArrayOfValues(json::kMaxValues - 1) + "}"}) {
    SCOPED_TRACE(text.substr(0, 16));
    EXPECT_FALSE(json::ParseDocument(text).has_value());
    EXPECT_EQ(json::Find(json::Parse(text), "a"), nullptr);
  }
}

// An object of `count` distinct keys of four letters, each with the value.
std::string DistinctKeys(size_t count, std::string_view value = "\"\"") {
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text = "{";
  for (size_t n = 0; n < count; ++n) {
    text += n > 0 ? ",\"" : "\"";
    // Writes n in base 62, lowest digit first: 0 gives AAAA, 1 gives BAAA and 62 gives ABAA. Four
    // digits keep the keys distinct up to 62^4, about 14.7 million.
    for (size_t digit = 0, rest = n; digit < 4; ++digit, rest /= kLetters.size())
      text += kLetters[rest % kLetters.size()];
    text += "\":";
    text += value;
  }
  return text + "}";
}

TEST(JsonTest, ADocumentWhoseTreeCostsMoreThanItsBudgetOfBytesIsNotOne) {
  // 1.7 million distinct short keys fill a reply of 16 MiB with fewer values than the budget; their members
  // alone stay within the budget of bytes, but not with the set that finds repeated keys.
  EXPECT_FALSE(json::ParseDocument(DistinctKeys(1'700'000, "0")).has_value());

  // Texts, keys, the room for growth and the set of keys count.
  struct Case {
    const char* what;
    std::string text;
    size_t bytes;  // within a budget of this, not within a quarter of it
  };
  const std::string longText = std::string(64 * 1024, 'x');
  // Each case puts its cost in a different place. For the long text, a quarter of 160 KiB is 40
  // KiB, less than the 64 KiB of the text itself; for the distinct keys, a quarter leaves 60 bytes
  // per member.
  const Case cases[] = {
      {"a long text", "[\"" + longText + "\"]", 160 * 1024},
      {"a long key", "{\"" + longText + "\":0}", 160 * 1024},
      {"many elements", ArrayOfValues(20'000), 20'000 * 16 * 3},
      {"many distinct keys", DistinctKeys(2'000), 2'000 * 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json::Limits limits;
    limits.maxBytes = c.bytes;
    limits.maxBytes = c.bytes;
    EXPECT_TRUE(json::ParseDocument(c.text, limits).has_value());
    limits.maxBytes = c.bytes / 4;
    EXPECT_FALSE(json::ParseDocument(c.text, limits).has_value());
  }
}

TEST(JsonTest, TheRepairOfATextThatIsNotUtf8CountsAgainstTheBudgetOfBytes) {
  // A byte FF becomes the three bytes of U+FFFD: a text of 1 MiB of them is repaired into 3 MiB.
  json::Limits limits;
  limits.maxBytes = 5 * 1024 * 1024;
  std::string letters(1024 * 1024 + 2, 'x');
  std::string invalid(1024 * 1024 + 2, '\xFF');
  // The two extra bytes become the quotes, leaving exactly 1 MiB of content in both texts. They
  // are equally long before the repair, so a different result under the same limit comes from the
  // repair.
  letters.front() = letters.back() = invalid.front() = invalid.back() = '"';
  EXPECT_TRUE(json::ParseDocument(letters, limits).has_value());
  EXPECT_FALSE(json::ParseDocument(invalid, limits).has_value());
  limits.maxBytes = 16 * 1024 * 1024;
  const std::optional<JsonNode> repaired = json::ParseDocument(invalid, limits);
  ASSERT_TRUE(repaired.has_value());
  EXPECT_EQ(repaired->get_ref<const std::string&>().size(), 3u * 1024 * 1024);
}

TEST(JsonTest, LimitsOfDepthAndOfTextsDropDeeperContainersAndCutTextsBetweenCharacters) {
  json::Limits limits;
  // The root object uses up the one level allowed, so "nested" and "list" disappear together with
  // their keys.
  limits.maxDepth = 1;
  limits.maxTextBytes = 5;
  const JsonNode node =
      json::Parse(R"({"text":"\u00e9\u00e9\u00e9","keyTooLong":1,"nested":{"a":1},"list":[1],"n":2})", limits);
  // Three characters of two bytes make 6 bytes. A cut at 5 would split the third, so two of them,
  // 4 bytes, remain. Keys obey the same limit: "keyTooLong" becomes "keyTo".
  EXPECT_EQ(json::Write(node, false), "{\"text\":\"\xC3\xA9\xC3\xA9\",\"keyTo\":1,\"n\":2}");
}

TEST(JsonTest, CutKeepsWholeCharacters) {
  struct Case {
    std::string text;
    size_t maxBytes;
    std::string cut;
  };
  // The limit counts bytes, and a character that does not fit completely is left out. The
  // four-byte character therefore gives an empty text at 1 and at 3 and appears at 4.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"\xF0\x9F\x92\xA1x", 1, ""},
      {"\xF0\x9F\x92\xA1x", 3, ""},
      {"\xF0\x9F\x92\xA1x", 4, "\xF0\x9F\x92\xA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + std::to_string(c.maxBytes));
    EXPECT_EQ(json::Cut(c.text, c.maxBytes), c.cut);
  }
}

TEST(JsonTest, WritingKeepsTheOrderOfTheMembers) {
  JsonNode node = JsonNode::object();
  // Sorted keys would come out as A, M, Z, type, so this order survives only if the node keeps the
  // order of insertion, in both forms of writing and when read back.
  node["type"] = "huestream.X";
  node["Z"] = 1;
  node["A"] = 2.5;
  node["M"] = JsonNode::array();
  EXPECT_EQ(json::Write(node, false), R"({"type":"huestream.X","Z":1,"A":2.5,"M":[]})");
  EXPECT_EQ(Keys(json::Parse(json::Write(node, true))), (std::vector<std::string>{"type", "Z", "A", "M"}));
}

}  // namespace
}  // namespace support

// The shared text helpers: white space, trimming, line ends, the case-insensitive compare, the
// integer writer, and the integer reader in each of its spellings.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

using platform::TIntSyntax;

TEST(Text, TrimRemovesCSpaceOnly) {
  EXPECT_EQ("AVE Bob", platform::Trim(" \t\r\n\v\fAVE Bob \r\n"));
  EXPECT_EQ("", platform::Trim(" \r\n"));
  EXPECT_EQ("", platform::Trim(""));
  EXPECT_EQ("a  b", platform::Trim("a  b"));
  // Bytes above 127 are not white space, whatever the sign of char.
  EXPECT_EQ("\xA0x\xA0", platform::Trim(" \xA0x\xA0 "));
  EXPECT_EQ(std::string("\0x", 2), platform::Trim(std::string(" \0x ", 4)));
}

TEST(Text, StripLineEndTakesOneLineFeedAndOneCarriageReturn) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\n", "a"}, {"a\n", "a"}, {"a\r\r\n", "a\r"}, {"a\r", "a\r"},
      {"a", "a"},     {"\n", ""},   {"", ""},           {"a\n\n", "a\n"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    platform::StripLineEnd(s);
    EXPECT_EQ(out, s) << '"' << in << '"';
  }
}

TEST(Text, EqualsNoCaseFoldsAsciiLettersOnly) {
  EXPECT_TRUE(platform::EqualsNoCase("naprej", "NaPrEj"));
  EXPECT_TRUE(platform::EqualsNoCase("UTF-8", "utf-8"));
  EXPECT_TRUE(platform::EqualsNoCase("", ""));
  EXPECT_FALSE(platform::EqualsNoCase("levo", "levo "));
  EXPECT_FALSE(platform::EqualsNoCase("levo", "lev"));
  // '[' and '{' lie next to the letters but are no case pair; nor are bytes above 127.
  EXPECT_FALSE(platform::EqualsNoCase("[", "{"));
  EXPECT_FALSE(platform::EqualsNoCase("\xC8", "\xE8"));
  EXPECT_FALSE(platform::EqualsNoCase(std::string("a\0b", 3), "a"));
}

TEST(Text, WriteDecimalWritesWhatPrintfPrints) {
  // Around each length where the writer changes its way, both signs, and the two ends of int.
  const int values[] = {0,      1,       -1,      9,        -9,      10,         -10,
                        99,     -99,     100,     -100,     999,     1000,       12345,
                        -54321, 1000000, INT_MAX, -INT_MAX, INT_MIN, INT_MIN + 1};
  for (const int v : values) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%d", v);
    // Written between other bytes: it touches no byte past the end it gives.
    char text[16];
    std::fill(std::begin(text), std::end(text), '#');
    char* const end = platform::WriteDecimal(text + 1, v);
    EXPECT_EQ(expected, std::string(text + 1, end)) << v;
    EXPECT_EQ('#', text[0]) << v;
    EXPECT_TRUE(std::all_of(end, std::end(text), [](char c) { return c == '#'; })) << v;
  }
}

TEST(Text, ReadIntInEverySpelling) {
  struct Case {
    const char* text;
    TIntSyntax syntax;
    bool ok;
    int value;
    size_t end;  // where the cursor stands after reading
  };
  const Case cases[] = {
      // As "%d" reads: white space, a sign, digits; the rest is not read; beyond int saturates.
      {" \t\n-7x", TIntSyntax::scanf, true, -7, 5},
      {"+8", TIntSyntax::scanf, true, 8, 2},
      {"12abc", TIntSyntax::scanf, true, 12, 2},
      {"007", TIntSyntax::scanf, true, 7, 3},
      {"99999999999999999999", TIntSyntax::scanf, true, INT_MAX, 20},
      {"-99999999999", TIntSyntax::scanf, true, INT_MIN, 12},
      {"-2147483648", TIntSyntax::scanf, true, INT_MIN, 11},
      {"abc", TIntSyntax::scanf, false, 0, 0},
      {"- 1", TIntSyntax::scanf, false, 0, 1},
      {"", TIntSyntax::scanf, false, 0, 0},
      // Digits only.
      {"06", TIntSyntax::digits, true, 6, 2},
      {"2147483647", TIntSyntax::digits, true, INT_MAX, 10},
      {"2147483648", TIntSyntax::digits, false, 0, 10},
      {"-1", TIntSyntax::digits, false, 0, 0},
      {"+1", TIntSyntax::digits, false, 0, 0},
      {" 1", TIntSyntax::digits, false, 0, 0},
      // The shortest form.
      {"0", TIntSyntax::canonical, true, 0, 1},
      {"-12 ", TIntSyntax::canonical, true, -12, 3},
      {"-2147483648", TIntSyntax::canonical, true, INT_MIN, 11},
      {"-2147483649", TIntSyntax::canonical, false, 0, 11},
      {"01", TIntSyntax::canonical, false, 0, 2},
      {"-0", TIntSyntax::canonical, false, 0, 2},
      {"+1", TIntSyntax::canonical, false, 0, 0},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    int value = 42;
    EXPECT_EQ(c.ok, platform::ReadInt(c.text, pos, c.syntax, value)) << '"' << c.text << '"';
    EXPECT_EQ(c.ok ? c.value : 42, value) << '"' << c.text << '"';
    EXPECT_EQ(c.end, pos) << '"' << c.text << '"';
  }
}

TEST(Text, ReadIntStartsAtTheCursorAndParseIntWantsTheWholeText) {
  size_t pos = 4;
  int v = 0;
  ASSERT_TRUE(platform::ReadInt("ab  17 3", pos, TIntSyntax::digits, v));
  EXPECT_EQ(17, v);
  EXPECT_EQ(6u, pos);
  EXPECT_TRUE(platform::ParseInt("1176", TIntSyntax::digits, v));
  EXPECT_EQ(1176, v);
  EXPECT_FALSE(platform::ParseInt("1176 ", TIntSyntax::digits, v));
  EXPECT_FALSE(platform::ParseInt("", TIntSyntax::digits, v));
  EXPECT_EQ(1176, v);
}

// The whole text as a number of a range, 64 bits wide: the command lines' and the records'
// numbers, and the seeds.
TEST(Text, ParseIntInKeepsToItsRangeAndParseUnsignedToSixtyFourBits) {
  const struct {
    const char* text;
    TIntSyntax syntax;
    int64_t lo, hi;
    bool ok;
    int64_t value;
  } cases[] = {
      {"65535", TIntSyntax::digits, 1, 65535, true, 65535},
      {"65536", TIntSyntax::digits, 1, 65535, false, 0},
      {"0", TIntSyntax::digits, 1, 65535, false, 0},
      {"70000x", TIntSyntax::digits, 1, 65535, false, 0},
      {"-5", TIntSyntax::canonical, -10, 10, true, -5},
      {"-11", TIntSyntax::canonical, -10, 10, false, 0},
      {"9223372036854775807", TIntSyntax::digits, 0, INT64_MAX, true, INT64_MAX},
      {"9223372036854775808", TIntSyntax::digits, 0, INT64_MAX, false, 0},
      {"-9223372036854775808", TIntSyntax::canonical, INT64_MIN, 0, true, INT64_MIN},
      {"99999999999999999999999", TIntSyntax::scanf, 0, INT_MAX, false, 0},
      {" +7", TIntSyntax::scanf, 0, 9, true, 7},
  };
  for (const auto& c : cases) {
    int64_t v = 42;
    EXPECT_EQ(c.ok, platform::ParseIntIn(c.text, c.syntax, c.lo, c.hi, v)) << c.text;
    EXPECT_EQ(c.ok ? c.value : 42, v) << c.text;
  }
  uint64_t u = 0;
  EXPECT_TRUE(platform::ParseUnsigned("18446744073709551615", u));
  EXPECT_EQ(u, UINT64_MAX);
  for (const char* bad : {"18446744073709551616", "", "-1", "+1", "1 ", "0x1"})
    EXPECT_FALSE(platform::ParseUnsigned(bad, u)) << bad;
  EXPECT_EQ(u, UINT64_MAX);
}

// A stream read one byte at a time that counts what it was asked for, as a file reader would
// be: the reader must not look past the byte after the number.
class TCountingCursor : public platform::IByteCursor {
 public:
  explicit TCountingCursor(std::string text) : text(std::move(text)) {}
  int Peek() override {
    maxPeeked = std::max(maxPeeked, pos);
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
  }
  void Next() override { ++pos; }
  std::string text;
  size_t pos = 0, maxPeeked = 0;
};

TEST(Text, ReadIntFromAStreamStopsAtTheFirstByteAfterTheNumber) {
  TCountingCursor in("  -0042 rest");
  int v = 0;
  ASSERT_TRUE(platform::ReadInt(in, TIntSyntax::scanf, v));
  EXPECT_EQ(-42, v);
  EXPECT_EQ(7u, in.pos);
  EXPECT_EQ(7u, in.maxPeeked);
  // A byte above 127 is neither white space nor a digit.
  TCountingCursor high(
      "\xA0"
      "5");
  EXPECT_FALSE(platform::ReadInt(high, TIntSyntax::scanf, v));
  EXPECT_EQ(0u, high.pos);
}

}  // namespace

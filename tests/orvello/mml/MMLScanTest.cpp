// Tests of the compiler's text scanning: characters, numbers and lengths.
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "orvello/mml/MML.h"

namespace orvello {
namespace {

// Each case runs op on a fresh compiler with the scan at the start of text. The result and the end
// position are both checked, so an op that returns the right number but eats a character too many
// still fails.
struct IntCase {
  const char* text;
  std::function<std::int64_t(MML&)> op;
  std::int64_t want;
  std::int64_t wantLetter;  // scan position afterwards
};

TEST(MMLScanTest, IntegerPrimitives) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // With no digits getUInt hands back its argument and stays put, while getSInt applies a lone
  // sign to the default, so "-a" with 3 gives -3. getDot adds successive integer halves: 96 + 48 +
  // 24 + 12 = 180 for three dots, and 3 + 1 + 0 = 4 for two dots on 3. getKeySig sums its signs,
  // so "#+-" is 1 + 1 - 1 = 1.
  const IntCase cases[] = {
      {"a", [](MML& m) { return m.getUInt(7); }, 7, 0},
      {"012x", [](MML& m) { return m.getUInt(7); }, 12, 3},
      {"", [](MML& m) { return m.getUInt(5); }, 5, 0},
      // Beyond 64 bits the value saturates; every digit is still consumed.
      {"99999999999999999999c", [](MML& m) { return m.getUInt(0); }, max, 20},
      {"9223372036854775807", [](MML& m) { return m.getUInt(0); }, max, 19},
      {"-a", [](MML& m) { return m.getSInt(3); }, -3, 1},
      {"+5", [](MML& m) { return m.getSInt(3); }, 5, 2},
      {"-12", [](MML& m) { return m.getSInt(3); }, -12, 3},
      {"-99999999999999999999", [](MML& m) { return m.getSInt(0); }, -max, 21},
      {".", [](MML& m) { return m.getDot(96); }, 144, 1},
      {"..", [](MML& m) { return m.getDot(96); }, 168, 2},
      {"...c", [](MML& m) { return m.getDot(96); }, 180, 3},
      {"..", [](MML& m) { return m.getDot(3); }, 4, 2},
      {"c", [](MML& m) { return m.getDot(96); }, 96, 0},
      {"#+-c", [](MML& m) { return m.getKeySig(); }, 1, 3},
      {"--", [](MML& m) { return m.getKeySig(); }, -2, 2},
  };
  for (const auto& c : cases) {
    MML m;
    m.string = c.text;
    m.begin();
    EXPECT_EQ(c.op(m), c.want) << c.text;
    EXPECT_EQ(m.letter, c.wantLetter) << c.text;
  }
}

// The default stands in for the whole part only: ".5" with 120 reads as 120.5.
TEST(MMLScanTest, GetUNumber) {
  struct Case {
    const char* text;
    double def;
    double want;
    std::int64_t wantLetter;
  } const cases[] = {
      {".5", 120.0, 120.5, 2},
      {"90.", 120.0, 90.0, 3},
      {"1.25", 120.0, 1.25, 4},
      {"c", 120.5, 120.0, 0},  // the default loses its fraction
  };
  for (const auto& c : cases) {
    MML m;
    m.string = c.text;
    m.begin();
    // Exact comparison works because the expected fractions, .5 and .25, have exact binary forms.
    EXPECT_EQ(m.getUNumber(c.def), c.want) << c.text;
    EXPECT_EQ(m.letter, c.wantLetter) << c.text;
  }
}

// A length divides 384 with truncation, so 4 gives 96 and 385 gives 0.
TEST(MMLScanTest, Len2Tick) {
  MML m;
  EXPECT_EQ(m.len2tick(4), 96);
  EXPECT_EQ(m.len2tick(3), 128);
  EXPECT_EQ(m.len2tick(385), 0);
  // Length 0 stands for the current default, which is held in ticks already and is returned
  // undivided.
  m.length = 24;
  EXPECT_EQ(m.len2tick(0), 24);
}

TEST(MMLScanTest, Utf8DecodingAndAdvance) {
  struct Case {
    std::string text;
    char32_t want;
    // Bytes, not characters, that getCharNext must move; a malformed sequence counts as one byte,
    // so the bytes after it are read again on their own.
    std::int64_t size;
  } const cases[] = {
      {"c", U'c', 1},
      {"\xE3\x81\x82", 0x3042, 3},          // あ
      {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4},     // four bytes
      {"\xC3\xA9", 0xE9, 2},
      {"\xFF" "c", 0xFFFD, 1},              // invalid lead byte
      {"\x80", 0xFFFD, 1},                  // stray continuation byte
      {"\xE3\x81", 0xFFFD, 1},              // cut short by the end
      {"\xE3" "cc", 0xFFFD, 1},             // lead byte without continuation
      {"\xC0\x80", 0xFFFD, 1},              // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},          // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},      // above U+10FFFF
  };
  for (const auto& c : cases) {
    MML m;
    m.string = c.text;
    m.begin();
    EXPECT_EQ(m.getChar(), c.want) << c.text;
    EXPECT_EQ(m.letter, 0);
    EXPECT_EQ(m.getCharNext(), c.want) << c.text;
    EXPECT_EQ(m.letter, c.size) << c.text;
  }
}

TEST(MMLScanTest, EndOfTextGivesZeroAndDoesNotAdvance) {
  MML m;
  m.string = "c";
  m.begin();
  m.next();
  EXPECT_EQ(m.getChar(), U'\0');
  EXPECT_EQ(m.getCharNext(), U'\0');
  // A further next() at the end must leave the position at 1, the size of the text.
  m.next();
  EXPECT_EQ(m.letter, 1);
}

TEST(MMLScanTest, RemoveWhitespaceAndHelpers) {
  // The literal is split before "d" because a hex escape would otherwise take that letter as one
  // more digit.
  EXPECT_EQ(MML::RemoveWhitespace("l 1\t6\r\n\f c\xE3\x80\x80" "d"), "l16cd");
  EXPECT_EQ(MML::RemoveWhitespace(" \n\t"), "");
  // Other non-ASCII text is kept.
  EXPECT_EQ(MML::RemoveWhitespace("c\xE3\x81\x82 d"), "c\xE3\x81\x82" "d");
  // Both indexes are inclusive: 1 to 3 takes out "bcd". A last index past the end is cut to it.
  EXPECT_EQ(MML::Remove("abcdef", 1, 3), "adef");
  EXPECT_EQ(MML::Remove("abc", 2, 10), "ab");
  for (char32_t c : {U'\t', U'\n', U'\f', U'\r', U' ', char32_t{0x3000}}) {
    EXPECT_TRUE(MML::isWhitespace(c)) << static_cast<int>(c);
  }
  EXPECT_FALSE(MML::isWhitespace(U'c'));
  EXPECT_FALSE(MML::isWhitespace(U'\v'));
}

}  // namespace
}  // namespace orvello

// Tests of the warning messages.
#include "orvello/mwarning/MWarning.h"

#include <gtest/gtest.h>

namespace orvello {
namespace {

TEST(MWarningTest, TextsHaveTheirExactByteLengths) {
  // Bytes, not characters: a Japanese character here takes three in UTF-8. Message 0 has 17 of
  // them and six ASCII bytes, 17 * 3 + 6 = 57.
  const std::size_t lengths[] = {57, 60, 60, 60, 54, 58, 48, 51, 70};
  for (std::int64_t i = 0; i < MWarning::ClassicCount; ++i) {
    EXPECT_EQ(MWarning::GetString(i).size(), lengths[i]) << "index " << i;
  }
}

TEST(MWarningTest, DetailPlaceholdersAndQuotes) {
  EXPECT_EQ(MWarning::GetString(0), "対応していないコマンド '%s' があります。");
  EXPECT_EQ(MWarning::GetString(5), "マクロ引数指定の \"\" が閉じられていません");
  EXPECT_EQ(MWarning::GetString(8), "マクロ名に使用できない文字が含まれています。'%s'");
  // Of messages 0 to 8, only the first and last take a detail.
  for (std::int64_t i = 1; i < 8; ++i) {
    EXPECT_EQ(MWarning::GetString(i).find("%s"), std::string::npos) << "index " << i;
  }
}

// A quoted detail keeps its line one line and short: what would break it or
// not show is escaped, a long one cut.
TEST(MWarningTest, QuotedDetailsStayOnOneShortLine) {
  const std::string forty(40, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"a\x01\x7f", "a\\x01\\x7f"},
      {"\xff\xc3", "\\xff\\xc3"},                  // not UTF-8
      {"\xc2\x85\xe2\x80\xa8", "\\x85\\u2028"},   // line breaks outside ASCII
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},  // letters stay
      {forty, forty},
      {forty + "y", forty + "..."},
      {"\n" + forty, "\\n" + forty.substr(1) + "..."},
  };
  for (const auto& [detail, shown] : cases) EXPECT_EQ(MWarning::Quoted(detail), shown);
}

TEST(MWarningTest, IndexOutsideTheTableIsEmpty) {
  EXPECT_EQ(MWarning::GetString(-1), "");
  // Count itself is the first index past the end.
  EXPECT_EQ(MWarning::GetString(MWarning::Count), "");
}

}  // namespace
}  // namespace orvello

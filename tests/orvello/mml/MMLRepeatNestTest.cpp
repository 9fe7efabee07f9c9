// Deep and unclosed repeat nests: the expansion bound must hold without
// moving the expanded text once per level, and unclosed markers stay where
// they were written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/mml/MML.h"

namespace orvello {
namespace {

using testing::warningLine;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 10000 doubling levels around one note: the inner levels double it until
// the text (with the markers of the levels still open) would pass the
// bound; every level after that is written once.
TEST(MMLRepeatNestTest, TenThousandLevelsStopAtTheBound) {
  MML m;
  const std::vector<std::string>& log = m.log;
  m.string = Repeat("/:", 10000) + "c" + Repeat(":/", 10000);
  m.processRepeat();
  std::size_t size = 1;
  for (int open = 9999; open >= 0; --open) {
    if (2 * size + 2 * static_cast<std::size_t>(open) > static_cast<std::size_t>(MML::MaxExpandedText)) break;
    size *= 2;
  }
  EXPECT_EQ(m.string, std::string(size, 'c'));
  EXPECT_LT(m.string.size(), static_cast<std::size_t>(MML::MaxExpandedText));
  EXPECT_GT(m.string.size(), static_cast<std::size_t>(MML::MaxExpandedText) / 4);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(m.Warnings(), "");
}

TEST(MMLRepeatNestTest, UnclosedMarkersStayWhereTheyWereWritten) {
  struct Case {
    const char* text;
    const char* want;
  } const cases[] = {
      {"/:3a/:2b", "/:3a/:2b"},
      {"x/:3a/:2b:/y", "x/:3abby"},
      {"/:2/:3c:/d", "/:2cccd"},
      {"/:3a/b", "/:3ab"},          // the break is dropped all the same
      {"/:/:/:", "/:/:/:"},
      {"a/:2b:/c/:", "abbc/:"},
  };
  for (const auto& c : cases) {
    MML m;
    m.string = c.text;
    m.processRepeat();
    EXPECT_EQ(m.string, c.want) << c.text;
    // One warning speaks for every marker left unclosed.
    EXPECT_EQ(m.Warnings(), warningLine(MWarning::UnclosedRepeat)) << c.text;
  }
}

}  // namespace
}  // namespace orvello

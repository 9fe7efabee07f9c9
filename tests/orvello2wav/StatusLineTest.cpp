// The playback position line: its clock format and when it is rewritten.
#include "orvello2wav/StatusLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvello {
namespace {

// Pins the position line by exact text: the clock cuts milliseconds down to whole seconds and adds
// an hour field from 3'600'000 on, and a collecting callback joins everything the line emits, so a
// surplus rewrite fails the comparison.
TEST(StatusLine, ClockFormat) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0:00"},         {999, "0:00"},       {12'345, "0:12"}, {65'000, "1:05"},
      {599'999, "9:59"},   {600'000, "10:00"},  {3'599'999, "59:59"},
      {3'600'000, "1:00:00"}, {36'061'000, "10:01:01"}, {-5, "0:00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(StatusLine::Clock(ms), text) << ms;
}

TEST(StatusLine, RewritesOnlyWhenTheSecondChangesAndClampsToTheLength) {
  std::string shown;
  StatusLine line([&](const std::string& s) { shown += s; }, true, 65'000);
  line.Show(0);
  // Still second 0, so this adds nothing; 70'000 below is shown as 65'000, and the second End adds
  // no newline.
  line.Show(400);
  line.Show(12'000);
  line.Show(70'000);  // the tail after the piece
  line.End();
  line.End();
  EXPECT_EQ(shown, "\r0:00 / 1:05\r0:12 / 1:05\r1:05 / 1:05\n");
}

TEST(StatusLine, DisabledShowsNothing) {
  std::string shown;
  StatusLine line([&](const std::string& s) { shown += s; }, false, 65'000);
  line.Show(12'000);
  line.End();
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace orvello

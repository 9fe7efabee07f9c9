// The playback position line: its clock format and when it is rewritten.
#include "orvello2wav/StatusLine.h"
#include "orvello2wav/Repeats.h"

#include "orvello/session/MusicalTime.h"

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

// With the piece's ticks the line shows the bar and beat beside the time
// (a bar is a whole note, 384 ticks; a beat a quarter, 96).
TEST(StatusLine, ShowsTheBarAndBeatHeard) {
  std::string shown;
  // One tick a millisecond.
  StatusLine line([&](const std::string& s) { shown += s; }, true, 5'000,
                  [](std::int64_t msec) { return msec; });
  line.Show(0);
  line.Show(95);
  line.Show(96);
  line.Show(384 * 2 + 96 * 3 + 5);
  line.Show(9'000);
  line.End();
  EXPECT_EQ(shown,
            "\r0:00 / 0:05  bar 1 beat 1\r0:00 / 0:05  bar 1 beat 2\r0:01 / 0:05  bar 3 beat 4"
            "\r0:05 / 0:05  bar 14 beat 1\n");
}

TEST(MusicalTime, LengthsAndPlaces) {
  const std::vector<std::pair<std::int64_t, std::string>> lengths = {
      {0, "0 whole notes"},       {384, "1 whole note"},          {1536, "4 whole notes"},
      {1440, "3 whole notes 3 beats"}, {96, "1 beat"},           {126, "1 beat 30 ticks"},
      {385, "1 whole note 1 tick"},    {-5, "0 whole notes"},
  };
  for (const auto& [ticks, text] : lengths) EXPECT_EQ(MusicalTime::Length(ticks), text) << ticks;
  EXPECT_EQ(MusicalTime::Place(0), "bar 1 beat 1");
  EXPECT_EQ(MusicalTime::Place(383), "bar 1 beat 4");
  EXPECT_EQ(MusicalTime::Place(384 * 4 + 96), "bar 5 beat 2");
}

TEST(StatusLine, DisabledShowsNothing) {
  std::string shown;
  StatusLine line([&](const std::string& s) { shown += s; }, false, 65'000);
  line.Show(12'000);
  line.End();
  EXPECT_EQ(shown, "");
}

// A stretch played again and again folds back into its first time; the
// frames after its last time follow it in the piece.
TEST(Repeats, FoldIntoTheFirstTimeAndCount) {
  const Repeats passes{100, 50, 3, "pass"};
  const Repeats spans{100, 50, 0, "repeat"};
  const struct {
    const Repeats* r;
    std::int64_t frame;
    std::int64_t folded;
    std::string label;
  } cases[] = {
      {&passes, 99, 99, ""},          {&passes, 100, 100, "pass 1 of 3"},
      {&passes, 149, 149, "pass 1 of 3"}, {&passes, 150, 100, "pass 2 of 3"},
      {&passes, 249, 149, "pass 3 of 3"}, {&passes, 250, 150, ""},
      {&passes, 400, 300, ""},        {&spans, 1000, 100, "repeat 19"},
      {&spans, 1049, 149, "repeat 19"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.r->Fold(c.frame).frame, c.folded) << c.r->word << " " << c.frame;
    EXPECT_EQ(c.r->Label(c.frame), c.label) << c.r->word << " " << c.frame;
  }
}

}  // namespace
}  // namespace orvello

// The estimated work of a track: its sounding voices over ticks, FM voices weighed more.
#include "orvello/msequencer/MTrackCost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvello/mml/MML.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {
namespace {

// The result owns the piece: a track reached through it is good only while the pointer lives,
// which in work() and ticks() is to the end of the return expression.
std::shared_ptr<const Piece> compiled(const std::string& text) { return MML().Compile(text); }

// The voice-ticks of track 1 of text.
double work(const std::string& text) { return MTrackCost::VoiceTicks(*compiled(text)->tracks.at(1)); }

TEST(MTrackCost, SoundingVoicesCountOverTheirTicks) {
  const double note = work("c1");
  EXPECT_GT(note, 300.0) << "most of a whole note's 384 ticks sound";
  EXPECT_LT(note, 384.0) << "but not the part the gate cuts off";
  EXPECT_EQ(work("c1 r1"), note) << "a rest costs nothing";
  EXPECT_EQ(work("c1 c1"), 2 * note);
  // Neither side gives a length, so both take the default one and only the number of voices
  // differs.
  EXPECT_EQ(work("#USING POLY 3\n[ceg]"), 3 * work("c")) << "a chord, voice by voice";
  EXPECT_EQ(work("@14 c1"), MTrackCost::kFmWeight * note) << "an FM voice";
  EXPECT_EQ(work("@14 c1 @1 c1"), (MTrackCost::kFmWeight + 1) * note) << "the form in force";
}

TEST(MTrackCost, TicksAreTheSpanOfTheEvents) {
  const auto ticks = [](const std::string& text) {
    return MTrackCost::Ticks(*compiled(text)->tracks.at(1));
  };
  // Subtracting cancels what both pieces share and leaves the last event's length: 384 for the
  // whole rest, then 192 for d2.
  EXPECT_EQ(ticks("c1 r1") - ticks("c1"), 384.0);
  EXPECT_EQ(ticks("c1 r1 d2") - ticks("c1 r1"), 192.0);
}

}  // namespace
}  // namespace orvello

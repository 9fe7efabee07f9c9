// Tests of an event: the stored number of every status, what Set and SetTempo store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "orvello/mevent/MEvent.h"

namespace orvello {
namespace {

// Delta and tick get different values, 7 and 123, so swapped arguments in NewMEvent would fail
// here.
TEST(MEventTest, FreshEventIsNopAtGivenPosition) {
  const MEvent e = NewMEvent(7, 123);
  EXPECT_EQ(e.status, MEventStatus::Nop);
  EXPECT_EQ(e.delta, 7);
  EXPECT_EQ(e.tick, 123u);
  EXPECT_EQ(e.data0, 0);
  EXPECT_EQ(e.data1, 0);
}

// The numbers are what events store (the file format of a track, read by
// tests and tools): no status may ever change its number.
TEST(MEventTest, EveryStatusKeepsItsStoredNumber) {
  using Numbers = std::vector<std::pair<MEventStatus, std::int64_t>>;
  // These statuses stand apart from the channel operations because the row count at the end is
  // compared with the second list alone. A channel operation listed here instead would leave that
  // list one short.
  const Numbers own = {
      {MEventStatus::EOT, 0},        {MEventStatus::Nop, 1},       {MEventStatus::Tempo, 4},
      {MEventStatus::Unassigned, 5}, {MEventStatus::LoopStart, 40}, {MEventStatus::LoopEnd, 41},
  };
  const Numbers operations = {
      {MEventStatus::NoteOn, 2},        {MEventStatus::NoteOff, 3},
      {MEventStatus::Note, 6},          {MEventStatus::Form, 7},
      {MEventStatus::Envelope1Atk, 8},  {MEventStatus::Envelope1Point, 9},
      {MEventStatus::Envelope1Rel, 10}, {MEventStatus::NoiseFreq, 11},
      {MEventStatus::PWM, 12},          {MEventStatus::Pan, 13},
      {MEventStatus::Formant, 14},      {MEventStatus::Detune, 15},
      {MEventStatus::LFOFMSF, 16},      {MEventStatus::LFODPWD, 17},
      {MEventStatus::LFODLTM, 18},      {MEventStatus::LFOTarget, 19},
      {MEventStatus::LPFSWTAMT, 20},    {MEventStatus::LPFFRQRES, 21},
      {MEventStatus::Close, 22},        {MEventStatus::VolMode, 23},
      {MEventStatus::Envelope2Atk, 24}, {MEventStatus::Envelope2Point, 25},
      {MEventStatus::Envelope2Rel, 26}, {MEventStatus::Input, 27},
      {MEventStatus::Output, 28},       {MEventStatus::Expression, 29},
      {MEventStatus::Ring, 30},         {MEventStatus::Sync, 31},
      {MEventStatus::Portamento, 32},   {MEventStatus::MidiPort, 33},
      {MEventStatus::MidiPortRate, 34}, {MEventStatus::PortBase, 35},
      {MEventStatus::Poly, 36},         {MEventStatus::SoundOff, 37},
      {MEventStatus::ResetAll, 38},     {MEventStatus::HwLfo, 39},
  };
  for (const Numbers* list : {&own, &operations}) {
    for (const auto& [status, number] : *list) EXPECT_EQ(static_cast<std::int64_t>(status), number);
  }
  // Every operation of the channel table has its number written down here.
  std::size_t rows = 0;
// Each table row expands to one ++rows whatever its fields are, since the macro drops its
// arguments. A row added to the table but not to operations makes rows one larger than the list,
// and the check below fails.
#define ORVELLO_CHANNEL_OPERATION(...) ++rows;
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION
  EXPECT_EQ(rows, operations.size()) << "an operation without its stored number above";
}

// Set replaces the status and both operands: a missing operand is 0.
TEST(MEventTest, SetReplacesStatusAndBothOperands) {
  MEvent e = NewMEvent(11, 22);
  e.Set(MEventStatus::LPFSWTAMT, 1, -64);
  EXPECT_EQ(e.status, MEventStatus::LPFSWTAMT);
  EXPECT_EQ(e.data0, 1);
  EXPECT_EQ(e.data1, -64);
  // data1 still holds -64 from the call before, so the 0 read below shows that a call with one
  // operand overwrites the second as well.
  e.Set(MEventStatus::Pan, 32);
  EXPECT_EQ(e.status, MEventStatus::Pan);
  EXPECT_EQ(e.data0, 32);
  EXPECT_EQ(e.data1, 0);
  e.Set(MEventStatus::Close);
  EXPECT_EQ(e.data0, 0);
  EXPECT_EQ(e.delta, 11) << "the delta stays";
  EXPECT_EQ(e.tick, 22u) << "the tick stays";
}

TEST(MEventTest, SetDeltaChangesDeltaAlone) {
  MEvent e = NewMEvent(0, 5);
  e.Set(MEventStatus::NoteOn, 60, 100);
  // The operands are nonzero by now, so a SetDelta that reset the event would show. A negative
  // delta is kept as it is.
  e.SetDelta(-3);
  EXPECT_EQ(e.delta, -3);
  EXPECT_EQ(e.status, MEventStatus::NoteOn);
  EXPECT_EQ(e.data0, 60);
  EXPECT_EQ(e.data1, 100);
}

// The case 0.009 tells truncation from rounding: it is 0.9 hundredths, stored as 0 and not 1. In
// C++, casting NaN or a double outside the integer's range is undefined, so the last three cases
// need a check before the cast.
TEST(MEventTest, TempoIsStoredInTruncatedHundredths) {
  struct Case {
    double tempo;
    std::int64_t stored;
  };
  const std::vector<Case> cases = {
      {120.555, 12055},
      {1, 100},
      {120, 12000},
      {0.009, 0},
      // Values no integer can hold saturate; NaN becomes 0.
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-1e300, std::numeric_limits<std::int64_t>::min()},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    MEvent e;
    e.SetTempo(c.tempo);
    EXPECT_EQ(e.data0, c.stored) << c.tempo;
  }
  MEvent e;
  e.SetTempo(120.555);
  // The third decimal is lost for good. The comparison is exact, so Tempo must return the very
  // double of the literal 120.55, as the division 12055 / 100.0 does.
  EXPECT_EQ(e.Tempo(), 120.55);
}

}  // namespace
}  // namespace orvello

// Tests of a track's recording operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mevent/MEvent.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {
namespace {

std::unique_ptr<MTrack> Track() { return NewMTrack(); }

// The list as "absolute tick:status:data0" entries.
std::vector<std::string> Layout(const MTrack& t) {
  std::vector<std::string> out;
  // The sum is unsigned, so a negative delta wraps and steps the tick back: 120 plus a delta of
  // -24 gives 96. Lists made with a gate above 1 rely on this.
  std::uint64_t abs = 0;
  for (const auto& e : t.events) {
    abs += static_cast<std::uint64_t>(e.delta);
    // data1 is left out, so a layout comparison does not notice a changed velocity or second
    // value. Tests that care about those check data1 themselves.
    out.push_back(std::to_string(abs) + ":" + std::to_string(static_cast<std::int64_t>(e.status)) +
                  ":" + std::to_string(e.data0));
  }
  return out;
}

// Outside chord mode a music track's last event plus the pending delta is the
// recording position, and every event's tick is its absolute tick.
void ExpectConsistent(const MTrack& t) {
  std::uint64_t abs = 0;
  for (const auto& e : t.events) {
    abs += static_cast<std::uint64_t>(e.delta);
    // The stored tick and the running sum of deltas are two records of one position. Code that
    // files an event has to keep both in step.
    EXPECT_EQ(e.tick, abs);
  }
  // The pending delta may be negative too. The unsigned sum then still comes out at the recording
  // position.
  EXPECT_EQ(abs + static_cast<std::uint64_t>(t.delta), t.globalTick);
}

TEST(MTrackRecordTest, NewTrackHasTheDefaultGateAndTempo) {
  auto t = NewMTrack();
  EXPECT_EQ(MTrack::SamplesPerTick(MTrack::kDefaultTempo), 229.6875);
  EXPECT_EQ(t->gate, 0.9375);
  EXPECT_EQ(t->gate2, 0);
  EXPECT_EQ(t->NumEvents(), 0);
}

TEST(MTrackRecordTest, NoteGateAndKeyFlags) {
  struct Case {
    const char* name;
    double gate;
    // Passed to RecGate2, which doubles it: 50 takes 100 ticks off a gate time of 90, and the
    // note-off is held at the note's start instead of going before it.
    std::int64_t gate2Arg;
    bool keyOn, keyOff;
    std::vector<std::string> layout;  // after the note and a following key-on
  };
  // A note of 96 ticks has its note-off at 96 x gate: 90 at 0.9375, 120 at 1.25. Without a key-on
  // the note files status 6, a change of note number, and without a key-off it files no note-off.
  const std::vector<Case> cases = {
      {"default gate", 0.9375, 0, true, true, {"0:2:60", "90:3:60", "96:2:62"}},
      {"gate2 eats the note", 0.9375, 50, true, true, {"0:2:60", "0:3:60", "96:2:62"}},
      {"full gate: off before the next on", 1.0, 0, true, true, {"0:2:60", "96:3:60", "96:2:62"}},
      {"tied from before", 0.9375, 0, false, true, {"0:6:60", "90:3:60", "96:2:62"}},
      {"tied into the next", 0.9375, 0, true, false, {"0:2:60", "96:2:62"}},
      {"gate over 1 steps back", 1.25, 0, true, true, {"0:2:60", "120:3:60", "96:2:62"}},
  };
  for (const auto& c : cases) {
    auto t = Track();
    t->RecGate(c.gate);
    t->RecGate2(c.gate2Arg);
    t->RecNoteWithKeyOnOff(60, 96, 100, c.keyOn, c.keyOff);
    // The position moves by the full note length whatever the gate is, so the next note starts at
    // 96 even when the note-off lies at 120.
    EXPECT_EQ(t->globalTick, 96u) << c.name;
    // The second note has no key-off, so it adds one entry to the layout: its key-on, which shows
    // where the pending delta led.
    t->RecNoteWithKeyOnOff(62, 96, 100, true, false);
    EXPECT_EQ(Layout(*t), c.layout) << c.name;
  }
}

TEST(MTrackRecordTest, NoteOffKeepsVelocityAndPendingDeltaCarries) {
  auto t = Track();
  t->RecRest(10);
  t->RecNoteWithKeyOnOff(60, 96, 90, true, true);
  ASSERT_EQ(t->NumEvents(), 2);
  EXPECT_EQ(t->events[0].delta, 10);
  EXPECT_EQ(t->events[1].data1, 90);
  EXPECT_EQ(t->delta, 6);
  ExpectConsistent(*t);
  t->Record(MEventStatus::Pan, 64);
  EXPECT_EQ(t->events[2].delta, 6);
  EXPECT_EQ(t->delta, 0);
  ExpectConsistent(*t);
}

TEST(MTrackRecordTest, Gate2IsDoubledAndNeverNegative) {
  auto t = Track();
  t->RecGate2(3);
  EXPECT_EQ(t->gate2, 6);
  t->RecGate2(-5);
  EXPECT_EQ(t->gate2, 0);
  // Doubling the largest value would overflow, so the result stays at the maximum.
  t->RecGate2(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(t->gate2, std::numeric_limits<std::int64_t>::max());
}

TEST(MTrackRecordTest, RestInMillisecondsIsRecordedAtTheDefaultTempo) {
  auto t = Track();
  t->RecRestMSec(2000);
  EXPECT_EQ(t->globalTick, 384u);
  t->RecRestMSec(3000);
  EXPECT_EQ(t->globalTick, 384u + 576u);
  // A recorded tempo event does not change it: tempo changes play later.
  t->RecTempo(0, 240);
  t->RecRestMSec(2000);
  EXPECT_EQ(t->globalTick, 384u + 576u + 384u);
  // trunc(1000 x 44100 / (229.6875 x 1000)) = trunc(191.99...) = 191.
  auto u = Track();
  u->RecRestMSec(999);
  EXPECT_EQ(u->globalTick, 191u);
}

TEST(MTrackRecordTest, MultiEventRecordersFileInOrder) {
  auto t = Track();
  // An envelope becomes one attack event, one event per point and one release event. Envelope 1
  // uses codes 8 to 10, envelope 2 codes 24 to 26.
  t->RecEnvelope(1, 5, {10, 20}, {64, 32}, 7);
  t->RecEnvelope(2, 1, {3}, {}, 2);  // a missing level reads as 0
  // Four events come out in the order form, depth and width, delay and time, target. Width has to
  // precede delay and time, because playback works out the duration from the width set last.
  t->RecLFO(/*depth*/ 20, /*width*/ 96, /*form*/ -4, /*subForm*/ 1, /*delay*/ 48,
            /*time*/ 3, /*target*/ 2);
  t->RecLPF(1, -64, 100, 50);
  // The six arguments end up in a single event, as one number in data0 with data1 left at 0.
  t->RecHwLfo(2, 200, 100, 0, 5, 1);
  std::vector<std::string> got;
  for (const auto& e : t->events) {
    got.push_back(std::to_string(static_cast<std::int64_t>(e.status)) + ":" +
                  std::to_string(e.data0) + ":" + std::to_string(e.data1));
  }
  const std::vector<std::string> want = {
      "8:5:0",   "9:10:64",  "9:20:32",   "10:7:0",   "24:1:0",    "25:3:0",
      "26:2:0",  "16:-4:1",  "17:20:96",  "18:48:3",  "19:2:0",    "20:1:-64",
      "21:100:50", "39:373702677:0"};
  EXPECT_EQ(got, want);
}

TEST(MTrackRecordTest, PolyIsFoundOnlyOnceAVoiceLimitIsRecorded) {
  auto t = Track();
  t->Record(MEventStatus::Form, 3, 0);
  EXPECT_FALSE(t->FindPoly());
  t->Record(MEventStatus::Poly, 4);
  EXPECT_TRUE(t->FindPoly());
  EXPECT_EQ(t->events.back().status, MEventStatus::Poly);
  EXPECT_EQ(t->events.back().data0, 4);
}

// [ceg] of quarter notes, then d.
TEST(MTrackRecordTest, ChordNotesStartTogetherAndEndAtTheLongest) {
  auto t = Track();
  t->RecChordStart();
  // Each note is filed from the chord's start and leaves the position where it was. RecChordEnd
  // then moves it to the furthest note end, 96, and sets the pending delta to 96 - 90 = 6.
  for (std::int64_t n : {60, 64, 67}) t->RecNoteWithKeyOnOff(n, 96, 100, true, true);
  t->RecChordEnd();
  EXPECT_EQ(t->globalTick, 96u);
  EXPECT_FALSE(t->chordMode);
  t->RecNoteWithKeyOnOff(62, 96, 100, true, true);
  const std::vector<std::string> want = {"0:2:60",  "0:2:64",  "0:2:67",  "90:3:60",
                                         "90:3:64", "90:3:67", "96:2:62", "186:3:62"};
  EXPECT_EQ(Layout(*t), want);
  ExpectConsistent(*t);
}

TEST(MTrackRecordTest, RestInsideChordMovesItsStart) {
  auto t = Track();
  t->RecRest(24);
  t->RecChordStart();
  t->RecNoteWithKeyOnOff(60, 96, 100, true, true);
  // The start moves from 24 to 72, so the second note runs from 72 with its note-off at 72 + 90 =
  // 162. The first note's off at 114 is already filed, and the later events are sorted in around
  // it.
  t->RecRest(48);
  t->RecNoteWithKeyOnOff(64, 96, 100, true, true);
  t->RecChordEnd();
  // The longest reach is 24 + 48 + 96.
  EXPECT_EQ(t->globalTick, 168u);
  const std::vector<std::string> want = {"24:2:60", "72:2:64", "114:3:60", "162:3:64"};
  EXPECT_EQ(Layout(*t), want);
  ExpectConsistent(*t);
}

TEST(MTrackRecordTest, ChordStartAndEndOutsideChordModeDoNothing) {
  auto t = Track();
  t->RecNoteWithKeyOnOff(60, 96, 100, true, true);
  // With no chord open, the end must leave both position and pending delta as the note left them.
  t->RecChordEnd();
  EXPECT_EQ(t->globalTick, 96u);
  EXPECT_EQ(t->delta, 6);
  t->RecChordStart();
  // Inside a chord the rest moves chordBegin, here from 96 to 106.
  t->RecRest(10);
  t->RecChordStart();  // a second start keeps the first start position
  EXPECT_EQ(t->chordBegin, 106u);
  t->RecChordEnd();
  EXPECT_EQ(t->globalTick, 106u);
  EXPECT_EQ(t->delta, 16);  // 106 - tick of the last event (90)
}

TEST(MTrackRecordTest, ChordOfRestsOnlyOnAnEmptyTrack) {
  auto t = Track();
  t->RecChordStart();
  t->RecRest(48);
  t->RecChordEnd();
  EXPECT_EQ(t->globalTick, 48u);
  t->Record(MEventStatus::Pan, 1);
  EXPECT_EQ(Layout(*t), std::vector<std::string>{"48:13:1"});
}

TEST(MTrackRecordTest, InsertEventPlacesAfterEqualTicks) {
  struct Case {
    std::uint64_t tick;
    std::vector<std::string> want;
  };
  // Existing list: pan 1 at 0, pan 2 at 10, pan 3 at 10, pan 4 at 30.
  const std::vector<Case> cases = {
      {0, {"0:13:1", "0:13:9", "10:13:2", "10:13:3", "30:13:4"}},
      {5, {"0:13:1", "5:13:9", "10:13:2", "10:13:3", "30:13:4"}},
      {10, {"0:13:1", "10:13:2", "10:13:3", "10:13:9", "30:13:4"}},
      {30, {"0:13:1", "10:13:2", "10:13:3", "30:13:4", "30:13:9"}},
      {50, {"0:13:1", "10:13:2", "10:13:3", "30:13:4", "50:13:9"}},
  };
  for (const auto& c : cases) {
    auto t = Track();
    t->Record(MEventStatus::Pan, 1);
    t->Seek(10);
    t->Record(MEventStatus::Pan, 2);
    t->Record(MEventStatus::Pan, 3);
    t->Seek(20);
    t->Record(MEventStatus::Pan, 4);
    MEvent e = NewMEvent(12345, c.tick);
    e.Set(MEventStatus::Pan, 9);
    t->insertEvent(e);
    EXPECT_EQ(Layout(*t), c.want) << c.tick;
  }
}

TEST(MTrackRecordTest, RecGlobalPutsTempoAfterTemposAndBeforeOthersOfItsTick) {
  struct Case {
    std::uint64_t tick;
    std::vector<std::string> want;
  };
  // Existing list: tempo 100 at 0, pan 1 at 0, tempo 120 at 10, pan 2 at 10.
  const std::vector<Case> cases = {
      {0, {"0:4:10000", "0:4:9000", "0:13:1", "10:4:12000", "10:13:2"}},
      {10, {"0:4:10000", "0:13:1", "10:4:12000", "10:4:9000", "10:13:2"}},
      {7, {"0:4:10000", "0:13:1", "7:4:9000", "10:4:12000", "10:13:2"}},
      {40, {"0:4:10000", "0:13:1", "10:4:12000", "10:13:2", "40:4:9000"}},
  };
  for (const auto& c : cases) {
    // Tempo changes are filed into finished lists (as Conduct does): a tempo
    // appended past the last event would shift what is recorded after it.
    auto t = Track();
    t->Record(MEventStatus::Pan, 1);
    t->Seek(10);
    t->Record(MEventStatus::Pan, 2);
    t->RecTempo(0, 100);
    t->RecTempo(10, 120);
    ASSERT_EQ(Layout(*t),
              (std::vector<std::string>{"0:4:10000", "0:13:1", "10:4:12000", "10:13:2"}));
    t->RecTempo(c.tick, 90);
    EXPECT_EQ(Layout(*t), c.want) << c.tick;
  }
}

// A gate above 1 steps back, so the list is no longer ordered by tick; the
// placement rules still take the first qualifying index from the start.
TEST(MTrackRecordTest, PlacementOnAListThatStepsBack) {
  auto make = [] {
    auto t = Track();
    t->RecGate(1.25);
    t->RecNoteWithKeyOnOff(60, 96, 100, true, true);  // on 0, off 120
    t->Record(MEventStatus::Pan, 5);                  // at 96
    return t;
  };
  auto a = make();
  ASSERT_EQ(Layout(*a), (std::vector<std::string>{"0:2:60", "120:3:60", "96:13:5"}));
  MEvent e = NewMEvent(0, 100);
  e.Set(MEventStatus::Pan, 9);
  a->insertEvent(e);
  EXPECT_EQ(Layout(*a), (std::vector<std::string>{"0:2:60", "100:13:9", "120:3:60", "96:13:5"}));

  auto b = make();
  b->RecTempo(96, 60);
  EXPECT_EQ(Layout(*b),
            (std::vector<std::string>{"0:2:60", "96:4:6000", "120:3:60", "96:13:5"}));
}

TEST(MTrackRecordTest, PlacementSeesEventsAddedToTheListDirectly) {
  auto t = Track();
  t->Record(MEventStatus::Pan, 1);
  t->Seek(50);
  t->Record(MEventStatus::Pan, 2);
  MEvent late = NewMEvent(50, 100);
  late.Set(MEventStatus::Pan, 3);
  t->events.push_back(late);  // at 100
  t->RecTempo(70, 60);
  MEvent c = NewMEvent(0, 100);
  c.Set(MEventStatus::Pan, 4);
  t->insertEvent(c);
  EXPECT_EQ(Layout(*t), (std::vector<std::string>{"0:13:1", "50:13:2", "70:4:6000", "100:13:3",
                                                  "100:13:4"}));
}

// Conductor tempo changes whose ticks go backwards are spread one by one.
TEST(MTrackRecordTest, ConductSpreadsTemposOutOfTickOrder) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<MTrack>> tracks;
  tracks.push_back(Track());
  tracks.push_back(Track());
  tracks[1]->RecNoteWithKeyOnOff(60, 384, 100, true, true);
  tracks[0]->events = {NewMEvent(100, 0), NewMEvent(-50, 0)};
  tracks[0]->events[0].SetTempo(60);
  tracks[0]->events[1].SetTempo(90);
  tracks[0]->Conduct(tracks, log);
  EXPECT_EQ(Layout(*tracks[1]),
            (std::vector<std::string>{"0:2:60", "50:4:9000", "100:4:6000", "360:3:60"}));
}

TEST(MTrackRecordTest, TempoLeavesThePendingDeltaAlone) {
  auto t = Track();
  t->RecNoteWithKeyOnOff(60, 96, 100, true, true);
  t->RecTempo(48, 150);
  EXPECT_EQ(t->delta, 6);
  EXPECT_EQ(t->globalTick, 96u);
  EXPECT_EQ(Layout(*t), (std::vector<std::string>{"0:2:60", "48:4:15000", "90:3:60"}));
  t->Record(MEventStatus::Pan, 3);
  EXPECT_EQ(Layout(*t).back(), "96:13:3");
}

TEST(MTrackRecordTest, TempoInChordModeIsFiledByTickToo) {
  auto t = Track();
  t->RecChordStart();
  t->RecNoteWithKeyOnOff(60, 96, 100, true, true);
  // The chord's notes are already in the list while the chord is open, so the tempo can go in
  // front of the key-on at the same tick.
  t->RecTempo(0, 60);
  EXPECT_EQ(Layout(*t), (std::vector<std::string>{"0:4:6000", "0:2:60", "90:3:60"}));
}

// Music tracks as lengths in ticks (a whole note each), tempo changes on the
// conductor as (tick, bpm).
struct ConductCase {
  const char* name;
  std::vector<std::uint64_t> lengths;
  std::vector<std::pair<std::uint64_t, double>> tempos;
  // Expected TotalMSec after Conduct: the time of the longest music track plus a fixed 3000 ms.
  // Tests that do not check the time pass 0.
  std::int64_t totalMSec;
};

// Track 0 is the conductor and the rest are music tracks, the order in which the tests hand them
// to Conduct.
std::vector<std::unique_ptr<MTrack>> Piece(const ConductCase& c) {
  std::vector<std::unique_ptr<MTrack>> tracks;
  tracks.push_back(Track());
  for (auto len : c.lengths) {
    auto t = Track();
    t->RecNoteWithKeyOnOff(60, static_cast<std::int64_t>(len), 100, true, true);
    tracks.push_back(std::move(t));
  }
  // Tempos of one tick are filed in the order given here, so the last one listed is the one that
  // holds.
  for (auto [tick, bpm] : c.tempos) tracks[0]->RecTempo(tick, bpm);
  return tracks;
}

TEST(MTrackRecordTest, ConductTotalTime) {
  std::vector<std::string> log;
  const std::vector<ConductCase> cases = {
      {"whole note", {384}, {}, 5000},
      {"whole note at t60", {384}, {{0, 60}}, 7000},
      {"the longest track counts", {96, 384, 192}, {}, 5000},
      {"tempo in the middle", {384}, {{192, 60}}, 6000},
      {"tempo at the very end", {384}, {{384, 60}}, 5000},
      {"two tempos on one tick: the later one holds", {384}, {{0, 240}, {0, 60}}, 7000},
      // c;r1r1t1: the tempo after the end of the music does not count.
      {"tempo after the end", {96}, {{768, 1}}, 3500},
      {"tempo before and after the end", {384}, {{0, 60}, {1000, 1}}, 7000},
      {"no music tracks", {}, {}, 3000},
      {"no music tracks, a tempo", {}, {{0, 60}}, 3000},
  };
  for (const auto& c : cases) {
    auto tracks = Piece(c);
    tracks[0]->Conduct(tracks, log);
    EXPECT_EQ(tracks[0]->TotalMSec(), c.totalMSec) << c.name;
  }
}

TEST(MTrackRecordTest, ConductClosesAndEndsTheConductor) {
  std::vector<std::string> log;
  auto tracks = Piece({"", {384, 96}, {{0, 60}, {1000, 90}}, 0});
  tracks[0]->Conduct(tracks, log);
  // The close lands at the end of the music, the end of track 576 ticks after
  // the last filed event (here the late tempo).
  EXPECT_EQ(Layout(*tracks[0]),
            (std::vector<std::string>{"0:4:6000", "384:22:0", "1000:4:9000", "1576:0:0"}));
  EXPECT_EQ(tracks[0]->delta, 0);
}

TEST(MTrackRecordTest, ConductSpreadsEveryTempoIntoEveryMusicTrack) {
  std::vector<std::string> log;
  auto tracks = Piece({"", {384, 96}, {{0, 150}, {192, 60}, {1000, 90}}, 0});
  tracks[0]->Conduct(tracks, log);
  EXPECT_EQ(Layout(*tracks[1]), (std::vector<std::string>{"0:4:15000", "0:2:60", "192:4:6000",
                                                          "360:3:60", "1000:4:9000"}));
  EXPECT_EQ(Layout(*tracks[2]), (std::vector<std::string>{"0:4:15000", "0:2:60", "90:3:60",
                                                          "192:4:6000", "1000:4:9000"}));
  // The music tracks' positions are untouched by the spreading.
  EXPECT_EQ(tracks[1]->globalTick, 384u);
  EXPECT_EQ(tracks[2]->globalTick, 96u);
}

TEST(MTrackRecordTest, ConductAcceptsRawTrackPointers) {
  std::vector<std::string> log;
  auto tracks = Piece({"", {384}, {{0, 60}}, 0});
  std::vector<MTrack*> raw = {tracks[0].get(), tracks[1].get()};
  tracks[0]->Conduct(raw, log);
  EXPECT_EQ(tracks[0]->TotalMSec(), 7000);
}

// A crafted position near the top of the tick range must give a defined,
// saturated time rather than wrapping into a negative one.
TEST(MTrackRecordTest, ConductTimeSaturatesForHugePositions) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<MTrack>> tracks;
  tracks.push_back(Track());
  tracks.push_back(Track());
  tracks[1]->RecNoteWithKeyOnOff(60, std::numeric_limits<std::int64_t>::max(), 100, true, true);
  tracks[1]->Seek(std::numeric_limits<std::int64_t>::max());
  tracks[0]->Conduct(tracks, log);
  const __int128 samples =
      static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 132300;
  EXPECT_EQ(tracks[0]->TotalMSec(), static_cast<std::int64_t>(samples * 1000 / 44100));
}

}  // namespace
}  // namespace orvello

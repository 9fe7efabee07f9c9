// Tempo changes arriving at falling ticks are filed in batches; the lists must
// come out exactly as filing them one at a time by the placement walk does.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mevent/MEvent.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {
namespace {

std::unique_ptr<MTrack> Track() {
  return NewMTrack();
}

MEvent TempoEvent(std::uint64_t tick, double bpm) {
  MEvent e = NewMEvent(0, tick);
  e.SetTempo(bpm);
  return e;
}

// The placement walk for a tempo change, one call at a time from the start
// of the list: before the first event later than tick, or of that tick but
// not a tempo change.
void WalkFile(std::vector<MEvent>& list, MEvent e) {
  const std::uint64_t tick = e.tick;
  std::uint64_t before = 0;
  std::size_t i = 0;
  for (; i < list.size(); ++i) {
    const std::uint64_t at = before + static_cast<std::uint64_t>(list[i].delta);
    if (at > tick || (at == tick && list[i].status != MEventStatus::Tempo)) break;
    before = at;
  }
  e.delta = static_cast<std::int64_t>(tick - before);
  if (i < list.size()) {
    const std::uint64_t at = before + static_cast<std::uint64_t>(list[i].delta);
    list[i].delta = static_cast<std::int64_t>(at - tick);
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), e);
}

// Every field of every event, in list order.
std::vector<std::string> Dump(const std::vector<MEvent>& list) {
  std::vector<std::string> out;
  for (const MEvent& e : list) {
    out.push_back(std::to_string(e.tick) + "/" + std::to_string(e.delta) + ":" +
                  std::to_string(static_cast<std::int64_t>(e.status)) + ":" +
                  std::to_string(e.data0) + ":" + std::to_string(e.data1));
  }
  return out;
}

enum class Op {
  Notes,       // a notes of b ticks (keyed on and off)
  Tempo,       // one tempo change at tick a
  Falling,     // a tempo changes from tick b down by c ticks each
  Runs,        // a runs of b tempo changes at 0, c, 2c, ... (as later tracks file them)
  ChordStart,
  ChordNote,   // note a of b ticks
  ChordEnd,
  Pan,         // an appended event
  Gate,        // gate a / 100 (above 100 the list steps back)
};

struct Step {
  Op op;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
};

// Runs the steps; every tempo change goes through fileTempo with a bpm of
// its own, so that changes of equal tick stay told apart.
template <typename FileTempo>
void Record(MTrack& t, const std::vector<Step>& steps, FileTempo fileTempo) {
  double bpm = 40.0;
  auto tempo = [&](std::int64_t tick) {
    fileTempo(t, static_cast<std::uint64_t>(tick), bpm);
    bpm += 1.0;
  };
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::Notes:
        for (std::int64_t i = 0; i < s.a; ++i) {
          t.RecNoteWithKeyOnOff(60 + i % 12, s.b, 100, true, true);
        }
        break;
      case Op::Tempo:
        tempo(s.a);
        break;
      case Op::Falling:
        for (std::int64_t i = 0; i < s.a; ++i) tempo(s.b - i * s.c);
        break;
      case Op::Runs:
        for (std::int64_t r = 0; r < s.a; ++r) {
          for (std::int64_t i = 0; i < s.b; ++i) tempo(i * s.c);
        }
        break;
      case Op::ChordStart:
        t.RecChordStart();
        break;
      case Op::ChordNote:
        t.RecNoteWithKeyOnOff(s.a, s.b, 100, true, true);
        break;
      case Op::ChordEnd:
        t.RecChordEnd();
        break;
      case Op::Pan:
        t.Record(MEventStatus::Pan, s.a);
        break;
      case Op::Gate:
        t.RecGate(static_cast<double>(s.a) / 100.0);
        break;
    }
  }
}

TEST(MTrackTempoFiling, BatchedFilingEqualsTheOneAtATimeWalk) {
  constexpr auto kNear = static_cast<std::int64_t>(MTrack::kTempoNearEnd);
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool waits;  // the case leaves tempo changes waiting at its end
  };
  const std::vector<Case> cases = {
      {"falling ticks into a long list, some on note ticks",
       {{Op::Notes, 60, 96}, {Op::Falling, 200, 5760, 30}},
       true},
      {"falling ticks on every note-on and note-off",
       {{Op::Notes, 2 * kNear, 96}, {Op::Falling, 4 * kNear, 96 * 2 * kNear, 6}},
       true},
      {"runs restarting at 0: equal ticks keep their call order, before the notes",
       {{Op::Notes, 50, 96}, {Op::Runs, 5, 40, 96}},
       true},
      {"equal ticks to changes filed at once and to waiting ones",
       {{Op::Notes, 40, 96},
        {Op::Tempo, 3840},
        {Op::Tempo, 3840},
        {Op::Tempo, 0},
        {Op::Tempo, 3840},
        {Op::Tempo, 0},
        {Op::Pan, 1},
        {Op::Tempo, 3840},
        {Op::Tempo, 96},
        {Op::Tempo, 3840},
        {Op::Tempo, 96}},
       true},
      {"an empty list filled from the back",
       {{Op::Falling, 4 * kNear, 4 * kNear * 10, 10}, {Op::Falling, 4 * kNear, 4 * kNear * 10, 10}},
       true},
      {"more changes of one tick than are filed at once",
       {{Op::Notes, 4, 96}, {Op::Runs, 3 * kNear, 1, 0}, {Op::Runs, 3 * kNear, 2, 96}},
       true},
      {"chord notes between falling tempo changes",
       {{Op::Notes, 40, 96},
        {Op::ChordStart},
        {Op::ChordNote, 60, 96},
        {Op::Falling, 40, 3840, 96},
        {Op::ChordNote, 64, 96},
        {Op::Falling, 40, 3840 + 48, 48},
        {Op::ChordNote, 67, 192},
        {Op::Falling, 40, 3840 + 192, 24},
        {Op::ChordEnd},
        {Op::Pan, 3},
        {Op::Falling, 60, 3840 + 192, 48}},
       true},
      {"a chord left open with tempo changes waiting",
       {{Op::Notes, 40, 96},
        {Op::ChordStart},
        {Op::ChordNote, 60, 96},
        {Op::ChordNote, 64, 48},
        {Op::Runs, 3, 42, 96}},
       true},
      {"a list that steps back (gate above 1)",
       {{Op::Gate, 125}, {Op::Notes, 50, 96}, {Op::Falling, 100, 4800, 24}, {Op::Pan, 2},
        {Op::Runs, 2, 30, 96}},
       false},
      {"ordered, then stepping back while changes wait",
       {{Op::Notes, 40, 96}, {Op::Falling, 50, 3840, 48}, {Op::Gate, 125}, {Op::Notes, 3, 96},
        {Op::Falling, 50, 4000, 48}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto batched = Track();
    Record(*batched, c.steps,
        [](MTrack& t, std::uint64_t tick, double bpm) { t.RecTempo(tick, bpm); });
    auto walked = Track();
    Record(*walked, c.steps, [](MTrack& t, std::uint64_t tick, double bpm) {
      WalkFile(t.events, TempoEvent(tick, bpm));
    });

    EXPECT_EQ(batched->NumEvents(), walked->NumEvents());
    EXPECT_EQ(static_cast<std::int64_t>(batched->events.size()) < batched->NumEvents(), c.waits)
        << "the case no longer reaches the batch it was written for";
    batched->FileTempos();
    EXPECT_EQ(Dump(batched->events), Dump(walked->events));
    EXPECT_EQ(batched->globalTick, walked->globalTick);
    EXPECT_EQ(batched->delta, walked->delta);
    // The summary kept for filing at the end follows the merged list.
    batched->Record(MEventStatus::Pan, 9);
    walked->Record(MEventStatus::Pan, 9);
    EXPECT_EQ(Dump(batched->events), Dump(walked->events));
  }
}

// Recording operations file the waiting changes before they read or change the list.
TEST(MTrackTempoFiling, OperationsFileWaitingChangesFirst) {
  struct Case {
    const char* name;
    void (*op)(MTrack&);
  };
  const std::vector<Case> cases = {
      {"an appended event", [](MTrack& t) { t.Record(MEventStatus::Pan, 7); }},
      {"a chord note",
       [](MTrack& t) {
         t.RecChordStart();
         t.RecNoteWithKeyOnOff(72, 24, 100, true, true);
       }},
      {"a chord end",
       [](MTrack& t) {
         t.RecChordStart();
         t.RecChordEnd();
       }},
      {"a close event filed by tick", [](MTrack& t) { t.RecGlobalTick(50); }},
      {"an event inserted by tick",
       [](MTrack& t) {
         MEvent e = NewMEvent(0, 300);
         e.Set(MEventStatus::Pan, 4);
         t.insertEvent(e);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = [](MTrack& t) {
      for (int i = 0; i < 3 * static_cast<int>(MTrack::kTempoNearEnd); ++i) {
        t.RecNoteWithKeyOnOff(60, 10, 100, true, true);
      }
    };
    auto batched = Track();
    auto walked = Track();
    build(*batched);
    build(*walked);
    for (std::uint64_t tick : {600u, 300u, 0u, 300u}) {
      batched->RecTempo(tick, static_cast<double>(tick) + 30.0);
      WalkFile(walked->events, TempoEvent(tick, static_cast<double>(tick) + 30.0));
    }
    c.op(*batched);
    c.op(*walked);
    EXPECT_EQ(Dump(batched->events), Dump(walked->events));
  }
}

// Conductor lists whose ticks go backwards are spread into every music track
// as one RecTempo call per change, in list order, would file them.
TEST(MTrackTempoFiling, ConductSpreadsBackwardTicksAsTheWalkDoes) {
  std::vector<std::string> log;
  // Music tracks: ordered notes, a list that steps back, chords.
  const std::vector<std::vector<Step>> music = {
      {{Op::Notes, 60, 96}},
      {{Op::Gate, 125}, {Op::Notes, 40, 96}},
      {{Op::ChordStart}, {Op::ChordNote, 60, 96}, {Op::ChordNote, 64, 48}, {Op::ChordEnd},
       {Op::Notes, 30, 48}},
  };
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ticks;  // the conductor's tempo changes in list order
  };
  std::vector<std::uint64_t> runs;
  for (std::uint64_t r = 0; r < 4; ++r) {
    for (std::uint64_t i = 0; i < 50; ++i) runs.push_back(i * 96 + (r == 3 ? 48 : 0));
  }
  std::vector<std::uint64_t> falling;
  for (std::uint64_t i = 0; i < 150; ++i) falling.push_back(6000 - i * 40);
  const std::vector<Case> cases = {
      {"runs restarting at 0", runs},
      {"falling ticks", falling},
      {"up and down on equal ticks", {96, 0, 96, 0, 5000, 96, 96, 0}},
  };
  auto none = [](MTrack&, std::uint64_t, double) {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<MTrack>> tracks;
    tracks.push_back(Track());
    std::uint64_t last = 0;
    double bpm = 50.0;
    for (std::uint64_t tick : c.ticks) {
      MEvent e = TempoEvent(tick, bpm);
      e.delta = static_cast<std::int64_t>(tick - last);
      last = tick;
      bpm += 0.5;
      tracks[0]->events.push_back(e);
    }
    for (const auto& steps : music) {
      tracks.push_back(Track());
      Record(*tracks.back(), steps, none);
    }
    tracks[0]->Conduct(tracks, log);

    for (std::size_t k = 0; k < music.size(); ++k) {
      auto walked = Track();
      Record(*walked, music[k], none);
      bpm = 50.0;
      for (std::uint64_t tick : c.ticks) {
        WalkFile(walked->events, TempoEvent(tick, bpm));
        bpm += 0.5;
      }
      EXPECT_EQ(Dump(tracks[k + 1]->events), Dump(walked->events)) << "track " << k + 1;
    }
  }
}

}  // namespace
}  // namespace orvello

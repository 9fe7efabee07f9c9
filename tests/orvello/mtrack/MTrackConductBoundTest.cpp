// Conduct's copy budget: a text of many tempo changes over many tracks must
// not multiply into billions of events.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mevent/MEvent.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {
namespace {

struct Counts {
  std::uint64_t tempos = 0;
  std::uint64_t tempoTick = 0;  // absolute tick of the last tempo change
};

Counts CountTempos(const MTrack& t) {
  Counts c;
  std::uint64_t tick = 0;
  for (const MEvent& e : t.events) {
    tick += static_cast<std::uint64_t>(e.delta);
    if (e.status == MEventStatus::Tempo) {
      ++c.tempos;
      c.tempoTick = tick;
    }
  }
  return c;
}

// A conductor with `tempos` changes one tick apart, alternating two tempos,
// and `music` tracks of one long note each.
std::vector<std::unique_ptr<MTrack>> Piece(std::uint64_t tempos, std::uint64_t music) {
  std::vector<std::unique_ptr<MTrack>> tracks;
  tracks.push_back(NewMTrack());
  for (std::uint64_t i = 0; i < music; ++i) {
    tracks.push_back(NewMTrack());
    tracks.back()->RecNoteWithKeyOnOff(60, static_cast<std::int64_t>(tempos) + 384, 100, true,
                                       true);
  }
  for (std::uint64_t i = 0; i < tempos; ++i) tracks[0]->RecTempo(i, i % 2 == 0 ? 240 : 60);
  return tracks;
}

TEST(MTrackConductBound, TempoCopiesStopAtTheBudgetWithOneTempoMapForAll) {
  struct Case {
    std::uint64_t tempos;
    std::uint64_t music;
    std::uint64_t kept;
  };
  const std::uint64_t budget = MTrack::kMaxTempoCopies;
  const std::vector<Case> cases = {
      {1000, 3, 1000},                           // far below: every change everywhere
      {budget / 64, 64, budget / 64},            // exactly the budget
      {budget / 64 + 100, 64, budget / 64},      // just past it
      {budget / 4 + 5, 4, budget / 4},
  };
  for (const Case& c : cases) {
    auto tracks = Piece(c.tempos, c.music);
    std::vector<std::string> log;
    tracks[0]->Conduct(tracks, log);
    // Dropping changes is said once; keeping all says nothing.
    ASSERT_EQ(log.size(), c.kept < c.tempos ? 1u : 0u) << c.tempos << " x " << c.music;
    if (!log.empty()) {
      EXPECT_EQ(log[0], "too many tempo changes for " + std::to_string(c.music) +
                            " tracks: only the first " + std::to_string(c.kept) + " are kept");
    }
    EXPECT_EQ(CountTempos(*tracks[0]).tempos, c.kept) << c.tempos << " x " << c.music;
    for (std::size_t k = 1; k < tracks.size(); ++k) {
      const Counts got = CountTempos(*tracks[k]);
      ASSERT_EQ(got.tempos, c.kept) << "track " << k;
      ASSERT_EQ(got.tempoTick, c.kept - 1) << "the first changes are the ones kept";
    }
    // The time follows the kept map: the same as a conductor that only ever
    // had the kept changes.
    auto reference = Piece(c.kept, c.music);
    // The music is as long in both (the note covers every original change).
    for (std::size_t k = 1; k < reference.size(); ++k) {
      reference[k] = NewMTrack();
      reference[k]->RecNoteWithKeyOnOff(60, static_cast<std::int64_t>(c.tempos) + 384, 100, true,
                                        true);
    }
    reference[0]->Conduct(reference, log);
    EXPECT_EQ(tracks[0]->TotalMSec(), reference[0]->TotalMSec()) << c.tempos << " x " << c.music;
    // Dropped changes leave the conductor's later events at their ticks.
    EXPECT_EQ(tracks[0]->globalTick, reference[0]->globalTick);
  }
}

}  // namespace
}  // namespace orvello

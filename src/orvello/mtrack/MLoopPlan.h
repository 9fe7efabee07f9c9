// A piece's loop as its tracks play it: where it starts, how long a pass is, the tempo map that repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvello {

class MTrack;

// The piece's loop in ticks of the piece (tick 0 its start, counting on
// through every pass): it starts at start and each pass lasts length ticks.
// The tempo is the piece's, whichever track jumps where: the conductor's
// changes play as written up to the end of the first pass, and each later
// pass starts again with the tempo in force at start and replays the
// changes after it. Tracks whose loops are shorter follow the same map, so
// that every track keeps the time of the others.
struct MLoopPlan {
  struct Change {
    std::int64_t tick = 0;
    double tempo = 0.0;
  };

  std::int64_t start = 0;
  std::int64_t length = 0;
  // The conductor's tempo changes before start + length, in the order they
  // fire.
  std::vector<Change> changes;
  // The first change after start (a later pass replays those from here),
  // and the tempo in force at start once the changes there have fired.
  std::size_t firstInLoop = 0;
  double tempoAtStart = 0.0;

  // The plan of a loop of length ticks from start under the tempo changes
  // conductor holds (a piece's track 0, its tempo map filed).
  static MLoopPlan Of(const MTrack& conductor, std::int64_t start, std::int64_t length);
};

}  // namespace orvello

// Which music tracks must render after which: the dependency graph of a piece.
#pragma once

#include <cstddef>
#include <vector>

#include "orvello/moscmod/moscopm/MOscOPM.h"

namespace orvello {

class MTrack;

// Tracks that share a pipe (@o, @i, @r), a sync source (@s), or the run-time
// random source (the FM chip's noise LFO) must render in track order among
// themselves: a pipe is read as its writers left it, and the random draws
// must come in the order the serial render makes them. Any other two tracks
// touch nothing in common and may render at the same time. What each
// operation shares, the channel table says (MChannelOperations.h).
class MTrackOrder {
 public:
  // For each track of tracks (index 0, the conductor, is left out), the
  // earlier tracks it must follow: for each thing it shares, the last
  // earlier track that uses it. fm: the piece's timbres, which say which
  // timbre selects the noise LFO.
  static std::vector<std::vector<std::size_t>> After(const std::vector<const MTrack*>& tracks,
                                                     const MOscOPM::Bank& fm);
  // Whether a track may draw from the run-time random source.
  static bool DrawsRandom(const MTrack& track, const MOscOPM::Bank& fm);
};

}  // namespace orvello

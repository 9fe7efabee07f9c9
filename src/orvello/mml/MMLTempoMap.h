#pragma once
// Times of ticks, and ticks of times, under a piece's tempo changes.

#include <cstdint>
#include <vector>

namespace orvello {

class MTrack;

// Milliseconds from ticks under the tempo changes a conductor track holds:
// each change starts a stretch of constant milliseconds per tick (120 beats a
// minute before the first).
class MMLTempoMap {
 public:
  MMLTempoMap();
  // The tempo changes of conductor (none: the default tempo throughout).
  explicit MMLTempoMap(const MTrack* conductor);

  // The time of tick (ticks before 0 count as 0).
  double MSecAt(std::int64_t tick) const;
  // The tick sounding at msec: the last one that starts at or before it.
  std::int64_t TickAt(double msec) const;

 private:
  struct Stretch {
    std::uint64_t tick;
    double msec;
    double msecPerTick;
  };
  std::vector<Stretch> stretches;
};

}  // namespace orvello

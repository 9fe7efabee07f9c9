// A stretch of a render played again and again (a loop's passes, a repeated span), folded back into the piece as written.
#pragma once

#include <cstdint>
#include <string>

#include "orvello/piece/PieceLoop.h"

namespace orvello {

// The frames from start, frames long, that a render plays count times over
// (0: for ever); after the last time the render goes on with what follows
// the stretch in the piece. The playback's position line and the place
// --watch --play plays a new version on from are the piece's, so a frame of
// the render folds back into its first time.
struct Repeats {
  std::int64_t start = 0;
  std::int64_t frames = 0;
  std::int64_t count = 0;
  // What the line calls each time: "pass", "repeat".
  std::string word;

  struct Place {
    // The frame of the piece as written that the render's frame sounds as.
    std::int64_t frame = 0;
    // Which time of the stretch it is in, from 1; 0 outside the stretch.
    std::int64_t time = 0;
  };
  Place Fold(std::int64_t frame) const;
  // "pass 3 of 4", "repeat 2"; empty outside the stretch.
  std::string Label(std::int64_t frame) const;

  // The passes of a render of a piece's loop.
  static Repeats Passes(const PieceLoop& loop, std::int64_t passes);
};

}  // namespace orvello

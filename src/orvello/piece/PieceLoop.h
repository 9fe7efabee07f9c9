// A piece's loop: where each track's loop lies, the piece's passes in ticks and frames, and the length of a render of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvello/mtrack/MLoopPlan.h"

namespace orvello {

// The loop of a piece some of whose tracks carry a loop marker ("!"). Each
// such track goes on from its marker whenever it reaches its end; the
// piece's loop starts at the latest marker and a pass lasts as long as the
// longest track loop. A render plays the part before the loop (the intro),
// a number of passes, then either each track's tail (a track in the middle
// of its own loop finishing it first) or a fade over the music going on.
// Without a marker the piece has no loop (Loops() is false) and plays as
// written.
struct PieceLoop {
  // The frames a file marks as its loop: the last pass.
  struct Region {
    std::int64_t start = 0;
    std::int64_t frames = 0;
  };

  // Per track (index: the track number; entry 0, the conductor, -1), the
  // index of its marker event (the one that counts) in its list; -1 for a
  // track without a loop.
  std::vector<std::int64_t> markers;
  // The loop in ticks and the tempo map its passes replay (an empty plan,
  // length 0, for a piece without a loop).
  MLoopPlan plan;
  // The frame where the loop starts and the frames of each pass.
  std::int64_t startFrame = 0;
  std::int64_t passFrames = 0;
  // How far past the end of the last pass the music goes on at most (a
  // track whose own loop is not at its end there finishes it), and the
  // frame where the last track that plays once ends.
  std::int64_t overrunFrames = 0;
  std::int64_t onceEndFrame = 0;
  // Whether the piece's passes repeat one another: every track loop fits
  // the longest a whole number of times, and every track without one has
  // ended before the loop starts. Only then may a file mark a loop.
  bool linedUp = false;

  bool Loops() const { return plan.length > 0; }
  bool Looping(std::size_t track) const {
    return Loops() && track < markers.size() && markers[track] >= 0;
  }
  // The frame where pass number `passes` ends.
  std::int64_t EndFrame(std::int64_t passes) const;
  // The tick of the piece up to which tracks go on from their markers, for
  // so many passes (0 or less: for ever).
  std::int64_t UntilTick(std::int64_t passes) const;
  // The playing time of a render of so many passes (0 or less: for ever,
  // the longest time there is) with a fade of fadeFrames after them, or
  // without one the tails and the 3 s every piece ends with, in
  // milliseconds as a piece's totalMSec counts them.
  std::int64_t TotalMSec(std::int64_t passes, std::int64_t fadeFrames) const;
  // The last of so many passes, when the piece's passes repeat.
  std::optional<Region> LastPass(std::int64_t passes) const;
};

}  // namespace orvello

// Folding a render's frames back into the piece as written.
#include "orvello2wav/Repeats.h"

namespace orvello {

// Maps a render's frame to its place in the piece, which Label puts into words.
Repeats::Place Repeats::Fold(std::int64_t frame) const {
  if (frames <= 0 || frame < start) return {frame, 0};
  const std::int64_t time = (frame - start) / frames;
  // With start 100, frames 50 and count 3, frame 260 lies past the last time and gives 160; frame
  // 210 gives 110, time 3.
  if (count > 0 && time >= count) return {frame - (count - 1) * frames, 0};
  return {start + (frame - start) % frames, time + 1};
}

std::string Repeats::Label(std::int64_t frame) const {
  const Place p = Fold(frame);
  if (p.time == 0) return "";
  return word + " " + std::to_string(p.time) + (count > 0 ? " of " + std::to_string(count) : "");
}

Repeats Repeats::Passes(const PieceLoop& loop, std::int64_t passes) {
  return Repeats{loop.startFrame, loop.passFrames, passes, "pass"};
}

}  // namespace orvello

// The length of a render of a piece's loop, and the pass a file marks.
#include "orvello/piece/PieceLoop.h"

#include <algorithm>
#include <limits>

#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mtrack/MTrackPlayer.h"

namespace orvello {

// Turns a count of passes into an end frame, an end tick and a playing time, and finds the frames
// of the last pass. The end frame and end tick are the loop's start plus passes times its length.
std::int64_t PieceLoop::EndFrame(std::int64_t passes) const {
  return MNumeric::SatAdd(startFrame, MNumeric::SatMul(passes, passFrames));
}

std::int64_t PieceLoop::UntilTick(std::int64_t passes) const {
  if (passes <= 0) return MTrackPlayer::Loop::kForever;
  return MNumeric::SatAdd(plan.start, MNumeric::SatMul(passes, plan.length));
}

std::int64_t PieceLoop::TotalMSec(std::int64_t passes, std::int64_t fadeFrames) const {
  if (passes <= 0) return std::numeric_limits<std::int64_t>::max();
  const std::int64_t end = EndFrame(passes);
  const auto msecOf = [](std::int64_t frames) {
    // Widened to 128 bits before multiplying, since a frame count near the 64-bit limit would
    // overflow. The division drops part milliseconds.
    return static_cast<std::int64_t>(static_cast<__int128>(frames) * MUnits::kMsPerSecond /
                                     MUnits::kSampleRate);
  };
  if (fadeFrames > 0) return msecOf(MNumeric::SatAdd(end, fadeFrames));
  // An end at 1000 with 50 overrun and a once-played track ending at 1200 gives 1200.
  const std::int64_t music = std::max(MNumeric::SatAdd(end, overrunFrames), onceEndFrame);
  return MNumeric::SatAdd(msecOf(music), MTrack::kConductorTailMSec);
}

std::optional<PieceLoop::Region> PieceLoop::LastPass(std::int64_t passes) const {
  if (!Loops() || !linedUp || passes <= 0) return std::nullopt;
  // With start 100 and passes of 50, pass 3 starts at 200.
  return Region{EndFrame(passes - 1), passFrames};
}

}  // namespace orvello

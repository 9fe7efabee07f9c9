// The expected-bytes rule.
#include "orvello/session/SessionPlan.h"

#include <algorithm>

#include "orvello/mnumeric/MNumeric.h"

namespace orvello {

namespace {
// Turns a playing time in milliseconds into an expected byte count, a chunk limit and a final
// length in frames. For fills in the plan, and Complete and Percent then measure delivered frames
// against its expectedBytes.
constexpr std::int64_t kPercent = 100;
}  // namespace

std::int64_t SessionPlan::ExpectedBytes(std::int64_t totalMSec) {
  // Exact in 128 bits: |totalMSec| x 176400 stays far below 2^127.
  const __int128 bytes =
      (static_cast<__int128>(totalMSec) * BytesPerSecond + BytesPerSecond) / MUnits::kMsPerSecond;
  return MNumeric::Saturate(bytes);
}

SessionPlan SessionPlan::For(std::int64_t totalMSec, std::int64_t maxFrames) {
  SessionPlan p;
  p.totalMSec = totalMSec;
  p.expectedBytes = ExpectedBytes(totalMSec);
  p.maxChunks = std::clamp<std::int64_t>(maxFrames, 0, MaxFrames) / ChunkFrames;
  // The first chunk already finds a negative expectation exceeded.
  const std::int64_t chunks = p.expectedBytes < 0 ? 0 : p.expectedBytes / ChunkBytes + 1;
  // Complete wants strictly more than expectedBytes, hence the extra chunk above: 1000 ms expects
  // 176576 bytes, 5 chunks hold only 163840, so 6 are planned, 49152 frames.
  p.finalFrames = std::min(chunks, p.maxChunks) * ChunkFrames;
  return p;
}

bool SessionPlan::Complete(std::int64_t deliveredFrames) const {
  return deliveredFrames * BytesPerFrame > expectedBytes;
}

std::int64_t SessionPlan::Percent(std::int64_t deliveredFrames) const {
  // A piece past the cap counts up to the cap, where its render ends.
  const std::int64_t whole = std::min(expectedBytes, maxChunks * ChunkBytes);
  return whole > 0 ? deliveredFrames * BytesPerFrame * kPercent / whole : kPercent;
}

}  // namespace orvello

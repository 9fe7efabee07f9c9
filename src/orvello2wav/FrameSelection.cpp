// Selecting and trimming frames of a render.
#include "orvello2wav/FrameSelection.h"

#include <algorithm>
#include <array>

namespace orvello {

namespace {

constexpr std::int64_t kChannels = SessionPlan::Channels;
// Held silence is passed on from this many zero frames at a time.
constexpr std::int64_t kZeroFrames = 4096;
const std::array<std::int16_t, kZeroFrames * kChannels> kZeros{};

bool Silent(const std::int16_t* frame) {
  return frame[0] == 0 && frame[1] == 0;
}

}  // namespace

FrameSelection::FrameSelection(Span s, Sink k) : span(s), sink(std::move(k)) {}

void FrameSelection::passHeld() {
  while (held > 0) {
    const std::int64_t n = std::min(held, kZeroFrames);
    sink(PcmBlock{kZeros.data(), n, 0});
    held -= n;
    passed += n;
  }
}

void FrameSelection::Feed(const PcmBlock& block) {
  const std::int64_t frames = block.frames;
  // The part of this block inside the span.
  const std::int64_t from = std::clamp(span.first - fed, std::int64_t{0}, frames);
  std::int64_t to = frames;
  if (span.end) to = std::clamp(*span.end - fed, from, frames);
  fed += frames;
  if (to <= from) return;
  // Frames first .. first + n of the block, handed on.
  const auto give = [&](std::int64_t first, std::int64_t n) {
    sink(block.Slice(first, n));
    passed += n;
  };
  const std::int64_t n = to - from;
  if (!holding()) {
    give(from, n);
    return;
  }
  // Everything up to the block's last sounding frame goes on (after the run
  // held before it); the silent rest is held.
  const std::int16_t* p = block.samples + from * kChannels;
  std::int64_t lastSound = n;
  while (lastSound > 0 && Silent(p + (lastSound - 1) * kChannels)) --lastSound;
  if (lastSound == 0) {
    held += n;
    return;
  }
  sounded = true;
  passHeld();
  give(from, lastSound);
  if (holding()) {
    held = n - lastSound;
  } else if (lastSound < n) {
    give(from + lastSound, n - lastSound);
  }
}

// Whatever is still held is silence that nothing audible follows (with trim)
// or a selection that never sounded (waiting for sound): it is dropped, but
// for the frames a trimmed output keeps.
void FrameSelection::Finish() {
  const bool keeps = span.trim && (sounded || !span.waitForSound);
  held = keeps ? std::min(held, std::max<std::int64_t>(span.keep - passed, 0)) : 0;
  passHeld();
}

}  // namespace orvello

// Which frames of the full render reach an output: a span, a trimmed tail, a wait for the first
// sound.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "orvello/session/SessionSink.h"

namespace orvello {

// Fed the full render in order, block by block, it passes on the frames from
// first up to end (exclusive; no end: all of them). Runs of silent frames
// (both channels 0) are held back as a count while trim or waitForSound ask
// for it: with trim a held run that nothing audible follows is dropped at the
// end, so the output ends at its last sounding frame; with waitForSound the
// silence before the first sounding frame waits for it (and then goes on, so
// the output keeps its place in time), and a selection that never sounds
// passes on nothing at all.
class FrameSelection {
 public:
  // Frames handed on, with the clipped samples among them.
  using Sink = std::function<void(const PcmBlock& block)>;

  struct Span {
    std::int64_t first = 0;
    std::optional<std::int64_t> end;
    bool trim = false;
    bool waitForSound = false;
    // Trimming keeps at least this many frames (a loop the output marks).
    std::int64_t keep = 0;
  };

  FrameSelection(Span span, Sink sink);

  void Feed(const PcmBlock& block);
  // The render has ended: a run still held is dropped.
  void Finish();

  // Every frame the span asks for has been fed.
  bool Complete() const { return span.end && fed >= *span.end; }
  bool Sounded() const { return sounded; }
  // Frames passed on so far.
  std::int64_t Passed() const { return passed; }

 private:
  bool holding() const { return span.trim || (span.waitForSound && !sounded); }
  void passHeld();

  Span span;
  Sink sink;
  std::int64_t fed = 0;
  std::int64_t held = 0;
  std::int64_t passed = 0;
  bool sounded = false;
};

}  // namespace orvello

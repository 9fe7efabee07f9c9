// What a session hands its output to: blocks of 16-bit PCM, progress and the end.
#pragma once

#include <cstdint>

#include "orvello/session/SessionPlan.h"

namespace orvello {

// One block of the mix: interleaved left, right.
struct PcmBlock {
  const std::int16_t* samples = nullptr;
  std::int64_t frames = 0;
  // Samples of this block whose conversion clamped.
  std::int64_t clipped = 0;
  // The full-scale values the samples were converted from, while the block
  // is handed out; null where they are not kept (a track's part).
  const double* source = nullptr;

  // Frames first .. first + count as a block of their own: its clipped
  // samples all of this block's, or counted again from source for a part of
  // it (none without source).
  PcmBlock Slice(std::int64_t first, std::int64_t count) const;
};

// How a run ended.
enum class SessionOutcome {
  Complete,     // the piece and its second of tail
  Capped,       // the frame cap was reached first
  Stopped,      // a sink asked to stop
  Interrupted,  // the interrupt poll said so
};

struct SessionResult {
  SessionOutcome outcome = SessionOutcome::Complete;
  // Frames handed to the sinks.
  std::int64_t frames = 0;
};

// Receives a run's output, all calls on the thread that runs the session
// (a block's samples are the sink's to read during the call only):
// Begin once, then per chunk Progress (when the percentage changed), the
// tracks' parts (TrackBlock, when the session hands them out) and Block,
// then End once.
class SessionSink {
 public:
  virtual ~SessionSink();
  virtual void Begin(const SessionPlan& plan);
  // false asks the session to stop after this block.
  virtual bool Block(const PcmBlock& block) = 0;
  // One music track's part of the chunk that Block gets next, alone (track
  // 1 is the first music track), whether the mix holds it or not.
  virtual void TrackBlock(std::int64_t track, const PcmBlock& block);
  virtual void Progress(std::int64_t percent);
  virtual void End(const SessionResult& result);
};

}  // namespace orvello

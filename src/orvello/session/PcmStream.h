// A compiled piece's render as 16-bit PCM, chunk after chunk, to the end the program's file has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvello/piece/Piece.h"
#include "orvello/renderer/Renderer.h"
#include "orvello/session/SessionPlan.h"
#include "orvello/session/SessionSink.h"

namespace orvello {

struct PcmStreamOptions {
  // Frames delivered at most (rounded down to whole chunks).
  std::int64_t maxFrames = SessionPlan::MaxFrames;
  // Threads that render the music tracks side by side; 0: the cores
  // available to the process, where the tracks are estimated to render
  // sooner side by side. Same samples for any number.
  std::int64_t threads = 0;
  // Which music tracks the mix holds, by number from 1 (TrackMix): with a
  // solo list only those, never those of the mute list. Tracks left out
  // still render: pipes, sync and the run-time random draws of later tracks
  // depend on them. Numbers past the last track name nothing (callers refuse
  // them with TrackMix::Stray after compiling).
  std::vector<int> solo;
  std::vector<int> mute;
  // Each music track's part of every chunk too (Part), for stems.
  bool trackParts = false;
  // Render ahead of the reader on threads of the renderer's own, for a
  // reader that takes the chunks at a real-time pace (playback). The chunks
  // are the same either way.
  bool renderAhead = false;
  // Frames of the renderer's buffers, a whole number of chunks; 0 the
  // program's (Renderer::kBufferFrames). Smaller buffers render less ahead.
  std::int64_t bufferFrames = 0;
  // A piece with a loop: the passes played (0: for ever), then a fade over
  // fadeFrames while the music goes on, or without one the tails
  // (Renderer::Options).
  std::int64_t passes = 1;
  std::int64_t fadeFrames = 0;
};

// What every front end plays or writes: a renderer pulled a chunk of 8192
// frames at a time, each converted to 16-bit PCM (PcmConverter), until the
// expected-bytes rule (SessionPlan) says the piece is complete or the cap is
// reached. Used by one thread at a time.
class PcmStream {
 public:
  // Why a piece cannot be rendered (more voices than a render may have),
  // with the figures; empty when it can. No stream is made of such a piece.
  static std::string Refusal(const Piece& piece);

  // What a stream of piece with options delivers (its loop's passes and
  // fade counted).
  static SessionPlan PlanOf(const Piece& piece, const PcmStreamOptions& options);

  PcmStream(std::shared_ptr<const Piece> piece, const PcmStreamOptions& options);

  const SessionPlan& Plan() const { return plan; }
  // Complete or Capped once no chunk is left to make; nothing before.
  std::optional<SessionOutcome> Ended() const;
  // Renders the next chunk (only while not Ended).
  void Next();
  // The chunk Next made: the mix (with the full-scale values it was made
  // from), valid until the next Next; and music track t's part alone (with
  // trackParts), converted into one buffer for all tracks, valid until the
  // next Part or Next.
  PcmBlock Mix() const;
  PcmBlock Part(std::int64_t track);
  // Music track t's part at full scale, as PcmConverter takes it.
  const double* PartValues(std::int64_t track) const {
    return parts[static_cast<std::size_t>(track - 1)].data();
  }
  // Frames made so far.
  std::int64_t Frames() const { return frames; }

 private:
  SessionPlan plan;
  Renderer renderer;
  std::vector<double> mix;
  std::vector<std::int16_t> pcm;
  std::int64_t clipped = 0;
  // Per music track, its part of the chunk; the one asked for last as PCM.
  std::vector<std::vector<double>> parts;
  std::vector<double*> partOut;
  std::vector<std::int16_t> partPcm;
  std::int64_t frames = 0;
  std::int64_t chunks = 0;
};

}  // namespace orvello

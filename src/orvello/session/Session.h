// One run of the engine on a piece: compile, then render it chunk by chunk into a sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MMLIncludes.h"
#include "orvello/piece/Piece.h"
#include "orvello/session/SessionPlan.h"
#include "orvello/session/SessionSink.h"

namespace orvello {

struct SessionOptions {
  // Render ahead of the sinks on threads of the renderer's own, for a sink
  // that takes the blocks at a real-time pace (playback). The blocks are the
  // same either way.
  bool renderAhead = false;
  // Frames delivered at most (rounded down to whole chunks).
  std::int64_t maxFrames = SessionPlan::MaxFrames;
  // Frames of the renderer's buffers, a whole number of chunks; 0 the
  // program's (Renderer::kBufferFrames). Smaller buffers render less ahead.
  std::int64_t bufferFrames = 0;
  // Threads that render the music tracks side by side; 0: the cores
  // available to the process, where the tracks are estimated to render
  // sooner side by side. Same samples for any number.
  std::int64_t threads = 0;
  // Polled before every chunk; true ends the run as Interrupted.
  std::function<bool()> interrupted;
  // Which music tracks the mix holds, by number from 1 (TrackMix): with a
  // solo list only those, never those of the mute list. Tracks left out
  // still render: pipes, sync and the run-time random draws of later tracks
  // depend on them. Numbers past the last track name nothing (callers check
  // them with TrackMix::Stray after Compile).
  std::vector<int> solo;
  std::vector<int> mute;
  // Hand each music track's part of every chunk to the sink (TrackBlock),
  // for stems.
  bool trackParts = false;
  // A piece with a loop: the passes played (0: for ever), then a fade over
  // fadeFrames while the music goes on, or without one the tails
  // (Renderer::Options).
  std::int64_t passes = 1;
  std::int64_t fadeFrames = 0;
  // The compiler's bound on the expanded text; 0 keeps the program's
  // (MML::MaxExpandedText). A fuzz target lowers it.
  std::int64_t expandedTextLimit = 0;
  // Keep the notes of the piece (Piece::notes), for a player that shows
  // what sounds.
  bool recordNotes = false;
  // Where the piece's included files come from; none are read without it.
  MMLIncludes includes;
};

// Compiles a piece (or takes one compiled before), then renders it once
// into a sink: a plain loop that pulls each chunk from a Renderer, converts
// it to PCM and hands it on, until the piece is complete, capped, stopped by
// the sink or interrupted.
class Session {
 public:
  explicit Session(SessionOptions options = {});

  // Compiles text: warnings, playing time and tags are known afterwards;
  // nothing is rendered.
  void Compile(const std::string& text);
  // Renders a piece compiled before instead (compile once, render many).
  void Use(std::shared_ptr<const Piece> piece);
  const Piece& Compiled() const { return *piece; }
  const std::shared_ptr<const Piece>& Shared() const { return piece; }
  // What Render will deliver for the compiled piece.
  SessionPlan Plan() const;
  // Why the piece cannot be rendered (more voices than a render may have),
  // with the figures; empty when it can.
  std::string Refusal() const;
  // Renders the piece into sink from its beginning (nothing, a run Stopped
  // at once, for a piece it refuses). All calls on sink come from the
  // calling thread.
  SessionResult Render(SessionSink& sink);

 private:
  SessionOptions options;
  std::shared_ptr<const Piece> piece;
};

}  // namespace orvello

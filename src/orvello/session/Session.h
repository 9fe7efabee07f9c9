// One run of the engine on a piece: compile, then render it chunk by chunk into a sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MMLIncludes.h"
#include "orvello/piece/Piece.h"
#include "orvello/session/PcmStream.h"
#include "orvello/session/SessionPlan.h"
#include "orvello/session/SessionSink.h"

namespace orvello {

// What a render takes (PcmStreamOptions), and what a session adds: the
// compiler's options and an interrupt.
struct SessionOptions : PcmStreamOptions {
  // Polled before every chunk; true ends the run as Interrupted.
  std::function<bool()> interrupted;
  // The compiler's bounds on the expanded text and on the text of the
  // included files; 0 keeps the program's (MML::MaxExpandedText,
  // MML::MaxIncludedText). A fuzz target lowers them.
  std::int64_t expandedTextLimit = 0;
  std::int64_t includedTextLimit = 0;
  // Keep the notes of the piece (Piece::notes), for a player that shows
  // what sounds.
  bool recordNotes = false;
  // Where the piece's included files come from; none are read without it.
  MMLIncludes includes;
};

// Compiles a piece (or takes one compiled before), then renders it once
// into a sink: a plain loop that pulls each chunk from a PcmStream and hands
// it on, until the piece is complete, capped, stopped by the sink or
// interrupted.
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

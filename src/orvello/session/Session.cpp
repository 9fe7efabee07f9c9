// The render loop: chunks of PCM pulled from a stream and handed to the sinks.
#include "orvello/session/Session.h"

#include "orvello/mml/MML.h"
#include "orvello/session/PcmStream.h"

namespace orvello {

// Compile or Use sets the piece that Plan, Refusal and Render dereference, so one of them has to
// come first. Render builds a new PcmStream on each call and drives the sink from Begin through
// the chunks to End, which is what lets one compiled piece be rendered repeatedly.
Session::Session(SessionOptions o) : options(std::move(o)) {}

void Session::Compile(const std::string& text) {
  MML mml;
  if (options.expandedTextLimit > 0) mml.expandedTextLimit = options.expandedTextLimit;
  if (options.includedTextLimit > 0) mml.includedTextLimit = options.includedTextLimit;
  mml.recordNotes = options.recordNotes;
  mml.includes = options.includes;
  piece = mml.Compile(text);
}

void Session::Use(std::shared_ptr<const Piece> p) { piece = std::move(p); }

SessionPlan Session::Plan() const { return PcmStream::PlanOf(*piece, options); }

std::string Session::Refusal() const { return PcmStream::Refusal(*piece); }

SessionResult Session::Render(SessionSink& sink) {
  SessionResult result;
  // A refused piece still gets Begin and End, so the sink sees a properly closed run, with zero
  // frames and no stream built.
  if (const std::string refused = Refusal(); !refused.empty()) {
    sink.Begin(Plan());
    result.outcome = SessionOutcome::Stopped;
    sink.End(result);
    return result;
  }
  PcmStream pcm(piece, options);
  const SessionPlan& plan = pcm.Plan();
  sink.Begin(plan);
  std::int64_t lastPercent = -1;
  for (;;) {
    // Polled before Ended, so an interrupt raised after the last chunk still reports Interrupted.
    if (options.interrupted && options.interrupted()) {
      result.outcome = SessionOutcome::Interrupted;
      break;
    }
    if (const auto end = pcm.Ended()) {
      result.outcome = *end;
      break;
    }
    if (const std::int64_t percent = plan.Percent(pcm.Frames()); percent != lastPercent) {
      sink.Progress(percent);
      lastPercent = percent;
    }
    pcm.Next();
    if (options.trackParts) {
      // Part reuses one buffer for all tracks, so each part goes to the sink before the next is
      // converted.
      for (std::int64_t t = 1; t <= piece->MusicTracks(); ++t) sink.TrackBlock(t, pcm.Part(t));
    }
    // Set before Block, so the block at which a sink stops is counted too.
    result.frames = pcm.Frames();
    if (!sink.Block(pcm.Mix())) {
      result.outcome = SessionOutcome::Stopped;
      break;
    }
  }
  sink.End(result);
  return result;
}

}  // namespace orvello

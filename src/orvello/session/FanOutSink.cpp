// The fan-out sink.
#include "orvello/session/FanOutSink.h"

namespace orvello {

// Forwards a session's calls to a list of borrowed sinks. With none added, Block returns true and
// the run goes on.
void FanOutSink::Add(SessionSink& sink) { sinks.push_back(&sink); }

void FanOutSink::Begin(const SessionPlan& plan) {
  for (SessionSink* s : sinks) s->Begin(plan);
}

bool FanOutSink::Block(const PcmBlock& block) {
  bool more = true;
  // The call stands before "&& more" so that a sink still gets the block after an earlier one has
  // refused it.
  for (SessionSink* s : sinks) more = s->Block(block) && more;
  return more;
}

void FanOutSink::TrackBlock(std::int64_t track, const PcmBlock& block) {
  for (SessionSink* s : sinks) s->TrackBlock(track, block);
}

void FanOutSink::Progress(std::int64_t percent) {
  for (SessionSink* s : sinks) s->Progress(percent);
}

void FanOutSink::End(const SessionResult& result) {
  for (SessionSink* s : sinks) s->End(result);
}

}  // namespace orvello

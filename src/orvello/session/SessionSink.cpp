// The sink's default steps: a sink overrides what it needs.
#include "orvello/session/SessionSink.h"

namespace orvello {

SessionSink::~SessionSink() = default;

void SessionSink::Begin(const SessionPlan&) {}

void SessionSink::TrackBlock(std::int64_t, const PcmBlock&) {}

void SessionSink::Progress(std::int64_t) {}

void SessionSink::End(const SessionResult&) {}

}  // namespace orvello

// The sink's default steps: a sink overrides what it needs.
#include "orvello/session/SessionSink.h"

#include "orvello/session/PcmConverter.h"

namespace orvello {

// Counts the clipped samples in part of a block, and gives each sink step other than Block an
// empty default.
std::int64_t PcmBlock::ClippedIn(std::int64_t first, std::int64_t count) const {
  if (first == 0 && count == frames) return clipped;
  if (clipped == 0 || source == nullptr) return 0;
  std::int64_t n = 0;
  // Frames become interleaved samples, two per frame: first 10 with count 5 scans values 20 to 29.
  const double* end = source + (first + count) * SessionPlan::Channels;
  for (const double* s = source + first * SessionPlan::Channels; s < end; ++s) {
    if (PcmConverter::Clips(*s)) ++n;
  }
  return n;
}

SessionSink::~SessionSink() = default;

void SessionSink::Begin(const SessionPlan&) {}

void SessionSink::TrackBlock(std::int64_t, const PcmBlock&) {}

void SessionSink::Progress(std::int64_t) {}

void SessionSink::End(const SessionResult&) {}

}  // namespace orvello

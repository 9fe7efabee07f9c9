// The sink's default steps: a sink overrides what it needs.
#include "orvello/session/SessionSink.h"

#include "orvello/session/PcmConverter.h"

namespace orvello {

// Slice gives a view into the same sample buffers without copying, and the sink's default steps do
// nothing, leaving Block as the one a sink must supply.
PcmBlock PcmBlock::Slice(std::int64_t first, std::int64_t count) const {
  constexpr std::int64_t kChannels = SessionPlan::Channels;
  PcmBlock part{samples + first * kChannels, count, 0,
                source == nullptr ? nullptr : source + first * kChannels};
  // The whole block keeps its known count, even without source.
  if (first == 0 && count == frames) {
    part.clipped = clipped;
  } else if (clipped > 0 && part.source != nullptr) {
    // The total does not say where samples clipped, so a partial slice tests its own source
    // values.
    for (const double* s = part.source; s < part.source + count * kChannels; ++s) {
      if (PcmConverter::Clips(*s)) ++part.clipped;
    }
  }
  return part;
}

SessionSink::~SessionSink() = default;

void SessionSink::Begin(const SessionPlan&) {}

void SessionSink::TrackBlock(std::int64_t, const PcmBlock&) {}

void SessionSink::Progress(std::int64_t) {}

void SessionSink::End(const SessionResult&) {}

}  // namespace orvello

// The process-wide tables a voice reads, for tests that make voices without a sequencer.
#pragma once

#include <cstdint>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/moscillator/MOscillator.h"

namespace testsupport {

// Builds them (once each) for voices rendering up to frames frames a call.
inline void BootVoiceTables(std::int64_t frames) {
  orvello::MFrequency::Boot();
  orvello::MChannel::Boot(frames);
  orvello::MOscillator::Boot();
  orvello::MEnvelope::Boot();
}

}  // namespace testsupport

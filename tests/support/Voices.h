// What the voices of one render share, for tests that make voices without a renderer.
#pragma once

#include <cstdint>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace testsupport {

// The built-in definitions (a test may define more before making voices),
// a render's random stream, pipes and sync sources of frames frames, and a
// work buffer as long.
struct Voices {
  explicit Voices(std::int64_t frames, std::int64_t pipes = 1, std::int64_t syncSources = 1)
      : context(definitions, draws, frames, pipes, syncSources),
        work(static_cast<std::size_t>(frames)) {
    orvello::MOscillator::Boot();
    orvello::MEnvelope::Boot();
  }

  orvello::MOscDefinitions definitions;
  orvello::MOscDraws draws;
  orvello::MChannelContext context;
  orvello::MZeroBuffer<double> work;
};

}  // namespace testsupport

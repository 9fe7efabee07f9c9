// The fixture of the voice tests: a render's shared state, a stereo mix and helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"

#include "support/Voices.h"

namespace testsupport {

inline constexpr std::int64_t kFrames = 65536;
inline constexpr double kTwo30 = 1073741824.0;

// Voices of a render of kFrames frames with two pipes and a sync source, and
// a stereo mix as long, zeroed for each test.
class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override { stereo.assign(2 * kFrames, 0.0); }

  // Level x gain of the default envelope 1 over the first n frames of a note.
  static std::vector<double> envelopeGain(std::int64_t n, double gain) {
    auto env = orvello::NewMEnvelope(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0);
    env->TriggerEnvelope(false);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto& g : out) g = env->NextAmplitudeLinear() * gain;
    return out;
  }

  orvello::MOscPulse* pulse(orvello::MChannel& ch) {
    return static_cast<orvello::MOscPulse*>(ch.oscSet1->Mod(3));
  }
  double* work() { return voices.work.data(); }
  std::unique_ptr<orvello::MChannel> NewMChannel() { return orvello::NewMChannel(voices.context); }

  Voices voices{kFrames, 2, 1};
  std::vector<double> stereo;
};

}  // namespace testsupport

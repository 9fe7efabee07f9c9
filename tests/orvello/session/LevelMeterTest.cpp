// Peak levels per channel and the clipped count, as the console line shows them.
#include "orvello/session/LevelMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvello {
namespace {

TEST(LevelMeter, PeaksPerChannelAndClipping) {
  struct Case {
    std::vector<std::int16_t> samples;  // interleaved
    std::int64_t clipped;
    std::string summary;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, "peak -inf dBFS left, -inf dBFS right"},
      {{32767, 0, 0, -3}, 0, "peak 0.0 dBFS left, -80.8 dBFS right"},
      // The negative end of the range is no louder than full scale.
      {{-32768, 16384, 100, -16384}, 2, "peak 0.0 dBFS left, -6.0 dBFS right, 2 samples clipped"},
      {{1, 32766, 0, 0}, 1, "peak -90.3 dBFS left, -0.0 dBFS right, 1 sample clipped"},
  };
  for (const Case& c : cases) {
    LevelMeter meter;
    // In two blocks, so that the peak and the count carry over.
    const std::int64_t half = static_cast<std::int64_t>(c.samples.size()) / 4;
    meter.Block(PcmBlock{c.samples.data(), half, 0});
    meter.Block(PcmBlock{c.samples.data() + 2 * half, half, c.clipped});
    EXPECT_EQ(meter.Summary(), c.summary);
  }
}

// Blocks long enough for the eight-sample steps and a tail: a single loud
// sample anywhere counts for its own channel only.
TEST(LevelMeter, EverySamplePositionReachesItsChannel) {
  constexpr std::int64_t kFrames = 21;  // 42 samples: five steps of eight and two over
  for (const std::int16_t v : {std::int16_t{-32768}, std::int16_t{12345}, std::int16_t{-1}}) {
    for (std::int64_t at = 0; at < 2 * kFrames; ++at) {
      std::vector<std::int16_t> samples(2 * kFrames, 0);
      samples[static_cast<std::size_t>(at)] = v;
      LevelMeter meter;
      meter.Block(PcmBlock{samples.data(), kFrames, 0});
      const std::int64_t magnitude = v < 0 ? -std::int64_t{v} : v;
      EXPECT_EQ(meter.Peak(static_cast<int>(at % 2)), magnitude) << v << " at " << at;
      EXPECT_EQ(meter.Peak(static_cast<int>(1 - at % 2)), 0) << v << " at " << at;
    }
  }
}

}  // namespace
}  // namespace orvello

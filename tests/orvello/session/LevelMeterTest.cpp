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

}  // namespace
}  // namespace orvello

// The mix into the stereo buffer works two frames at a time where it can;
// every frame must still get exactly s - pan * s on the left and pan * s on
// the right (s = half the voice's sample), added to what the buffer held,
// for any start and length, odd or even.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvello/mchannel/MChannel.h"

#include "support/Voices.h"

namespace {

using orvello::MChannel;

constexpr std::int64_t kFrames = 4096;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MChannelMix, EveryFrameGetsThePannedSampleAddedWhateverTheRange) {
  testsupport::Voices voices(kFrames);
  struct Range {
    std::int64_t start, count;
  };
  const Range ranges[] = {{0, 1}, {1, 1}, {1, 2}, {3, 5}, {0, 2}, {7, 1000}, {2, 4094}, {0, kFrames}};
  for (std::int64_t panValue : {1, 37, 64, 100, 128}) {
    MChannel ch(voices.context);
    ch.SetForm(1, 0);  // saw: a different value on every frame
    ch.SetPan(panValue);
    ch.NoteOn(60, 100);
    for (const Range& r : ranges) {
      std::vector<double> stereo(2 * kFrames);
      for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = 0.001 * static_cast<double>(i % 13) - 0.004;
      const std::vector<double> before = stereo;
      ch.Samples(stereo.data(), voices.work.data(), kFrames, r.start, r.count);
      const double* voice = voices.work.data();
      bool sounded = false;
      for (std::int64_t f = 0; f < kFrames; ++f) {
        const auto l = static_cast<std::size_t>(2 * f);
        if (f < r.start || f >= r.start + r.count) {
          ASSERT_TRUE(sameBits(stereo[l], before[l]) && sameBits(stereo[l + 1], before[l + 1]))
              << "frame " << f << " outside the range was touched";
          continue;
        }
        const double s = voice[f] * 0.5;
        const double p = ch.pan * s;
        sounded |= s != 0.0;
        ASSERT_TRUE(sameBits(stereo[l], before[l] + (s - p)))
            << "left, pan " << panValue << ", range " << r.start << "+" << r.count << ", frame " << f;
        ASSERT_TRUE(sameBits(stereo[l + 1], before[l + 1] + p))
            << "right, pan " << panValue << ", range " << r.start << "+" << r.count << ", frame " << f;
      }
      EXPECT_TRUE(sounded || r.count == 1) << "range " << r.start << "+" << r.count;
    }
  }
}

}  // namespace

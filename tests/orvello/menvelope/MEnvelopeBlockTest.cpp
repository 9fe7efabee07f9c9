// The block operations walk the envelope in stretches; they must give, bit
// for bit, what advancing one sample at a time gives, wherever the blocks
// start and end relative to the segment changes and the end of the release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "orvello/menvelope/MEnvelope.h"

namespace {

using orvello::MEnvelope;

// make is a factory because triggering and walking change an envelope, so the reference and each
// block length need a fresh one that starts alike.
struct Shape {
  std::string name;
  std::function<std::unique_ptr<MEnvelope>()> make;
  std::int64_t releaseAt;  // sample of the note-off, -1 for none
  bool zeroStart;
};

std::vector<Shape> shapes() {
  return {
      {"default voice envelope",
       [] { return orvello::NewMEnvelope(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0); }, 30000,
       false},
      {"short segments and zero-length points",
       [] {
         // At 44100 samples per second the segments truncate to 22, 0, 0, 13, 0 and 8 samples,
         // about 43 in all. A block of 17 splits the chain, while one of 245 has to cross it in a
         // single call.
         auto e = orvello::NewMEnvelope(0.0005, 0.0, 0.7, 0.001);
         e->AddPoint(0.0, 0.2);
         e->AddPoint(0.0003, 0.9);
         e->AddPoint(0.0, 0.4);
         e->AddPoint(0.0002, 0.0);
         return e;
       },
       -1, true},
      {"release during the attack",
       [] { return orvello::NewMEnvelope(0.05, 0.1, 0.5, 0.002); }, 700, true},
      {"levels above full scale for the non-linear index",
       [] {
         // Times 255, the level 1.2 gives 306 and 1.004 gives 256.02, both past the last index
         // 255, while -0.3 falls below 0. The ramps cross both edges of the index range.
         auto e = orvello::NewMEnvelope(0.001, 0.001, 1.2, 0.0);
         e->AddPoint(0.001, -0.3);
         e->AddPoint(0.001, 1.004);
         return e;
       },
       400, true},
      {"negative segment time",
       [] {
         auto e = orvello::NewMEnvelope(0.001, -0.001, 0.6, 0.001);
         e->AddPoint(0.002, 0.1);
         return e;
       },
       250, true},
  };
}

// Reference: the level sample by sample, applied as the block would.
std::vector<double> expected(const Shape& s, const std::vector<double>& in, double amp,
                             std::int64_t volMode) {
  auto e = s.make();
  e->TriggerEnvelope(s.zeroStart);
  const auto& table = MEnvelope::VolumeTable();
  std::vector<double> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The release comes before this sample's level is taken, so the note-off already acts on
    // sample releaseAt. The value -1 matches no index.
    if (static_cast<std::int64_t>(i) == s.releaseAt) e->ReleaseEnvelope();
    if (!e->IsPlaying()) {
      out[i] = 0.0;
      continue;
    }
    const double level = e->NextAmplitudeLinear();
    if (volMode == 0) {
      // The grouping matters: rounding can make this differ in the last bit from (in * level) *
      // amp, and the comparison is bitwise.
      out[i] = in[i] * (level * amp);
    } else {
      const double scaled = level * 255.0;
      // The negated test sends NaN to index 0 along with negative values. The range is checked
      // before the cast because converting a double that does not fit is undefined. A level of 0.5
      // gives 127.5 and so index 127.
      const std::int64_t index =
          (!(scaled >= 0.0) || scaled >= 256.0) ? 0 : static_cast<std::int64_t>(scaled);
      out[i] = table[static_cast<std::size_t>(volMode)][static_cast<std::size_t>(index)] * amp *
               in[i];
    }
  }
  return out;
}

std::vector<double> blocks(const Shape& s, const std::vector<double>& in, double amp,
                           std::int64_t volMode, std::int64_t blockLen) {
  auto e = s.make();
  e->TriggerEnvelope(s.zeroStart);
  std::vector<double> out = in;
  const auto n = static_cast<std::int64_t>(in.size());
  std::int64_t i = 0;
  while (i < n) {
    std::int64_t stop = std::min(n, i + blockLen);
    // A note-off falls between two blocks, as a track's events do.
    if (s.releaseAt > i && s.releaseAt < stop) stop = s.releaseAt;
    // stop was cut at releaseAt, so i lands on it exactly. With releaseAt 700 and blocks of 245
    // the calls start at 0, 245, 490 and 700, and the release precedes the last of these.
    if (i == s.releaseAt) e->ReleaseEnvelope();
    if (volMode == 0) {
      e->AmpSamplesLinear(out.data(), i, stop, amp);
    } else {
      e->AmpSamplesNonLinear(out.data(), i, stop, amp, volMode);
    }
    i = stop;
  }
  return out;
}

TEST(MEnvelopeBlock, BlocksEqualTheSampleBySampleWalk) {
  MEnvelope::Boot();
  std::vector<double> in(40000);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i % 97) / 48.0 - 1.0;
  in[123] = std::numeric_limits<double>::infinity();
  // This lies inside the first shape's release, which runs about 347 samples from 30000, so NaN
  // has to pass through there.
  in[30100] = std::numeric_limits<double>::quiet_NaN();
  for (const Shape& s : shapes()) {
    for (std::int64_t volMode : {0, 1, 2}) {
      const std::vector<double> want = expected(s, in, 0.75, volMode);
      for (std::int64_t blockLen : {1, 3, 17, 245, 8192, 40000}) {
        const std::vector<double> got = blocks(s, in, 0.75, volMode, blockLen);
        ASSERT_EQ(got.size(), want.size());
        // Bitwise, so that NaN and -0.0 count as well.
        for (std::size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(double)), 0)
              << s.name << ", mode " << volMode << ", blocks of " << blockLen << ", sample " << i
              << ": " << got[i] << " vs " << want[i];
        }
      }
    }
  }
}

// Position of the running segment's start point in the chain.
int pointIndex(const MEnvelope& e) {
  // The two envelopes have separate points, so addresses cannot be compared and the index stands
  // in. -1 means the current point is not on the chain that starts at envelopePoint.
  int n = 0;
  for (const orvello::MEnvelopePoint* p = e.envelopePoint.get(); p != nullptr; p = p->Next.get(), ++n) {
    if (p == e.currentPoint.get()) return n;
  }
  return -1;
}

// releaseAt is not used here, so the note stays held. After 1000 samples the first shape is still
// in its decay and the third in its attack, which compares counter and step in mid-segment.
TEST(MEnvelopeBlock, StateAfterABlockEqualsTheWalk) {
  for (const Shape& s : shapes()) {
    auto walked = s.make();
    auto blocked = s.make();
    walked->TriggerEnvelope(s.zeroStart);
    blocked->TriggerEnvelope(s.zeroStart);
    std::vector<double> buf(1000, 1.0);
    for (int i = 0; i < 1000; ++i) walked->NextAmplitudeLinear();
    blocked->AmpSamplesLinear(buf.data(), 0, 1000, 1.0);
    EXPECT_EQ(blocked->currentVal, walked->currentVal) << s.name;
    EXPECT_EQ(blocked->counter, walked->counter) << s.name;
    EXPECT_EQ(blocked->timeInSamples, walked->timeInSamples) << s.name;
    EXPECT_EQ(blocked->playing, walked->playing) << s.name;
    EXPECT_EQ(blocked->step, walked->step) << s.name;
    EXPECT_EQ(pointIndex(*blocked), pointIndex(*walked)) << s.name;
  }
}

}  // namespace

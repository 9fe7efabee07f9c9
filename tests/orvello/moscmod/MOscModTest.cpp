// Tests of the oscillator modules' common base.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "orvello/moscmod/MOscMod.h"

namespace orvello {
namespace {

// A module that states only Samples, recording its calls: every other
// operation is the base's default.
class RecordingOwner final : public MOscMod {
 public:
  // Stores the arguments and leaves out unwritten, so a test can check who was called with which
  // range without any audio being produced.
  void Samples(double* out, std::int64_t start, std::int64_t end) override {
    lastOut = out;
    lastStart = start;
    lastEnd = end;
    ++calls;
  }

  double* lastOut = nullptr;
  // No test passes -1 as a start or an end, so a call that never arrived cannot look like a
  // recorded range.
  std::int64_t lastStart = -1;
  std::int64_t lastEnd = -1;
  int calls = 0;
};

TEST(MOscModTest, NewBaseHolds440HzAndPhaseZero) {
  RecordingOwner m;
  EXPECT_EQ(m.Frequency(), 440.0);
  EXPECT_EQ(m.FreqShift(), 10712680);
  EXPECT_EQ(m.Phase(), 0);
  EXPECT_EQ(m.NextSample(), 0.0);
  EXPECT_EQ(m.NextSampleOfs(12345), 0.0);
}

TEST(MOscModTest, FrequencyBecomesATruncatedShiftOf24347PerHz) {
  struct Case {
    double f;
    std::int64_t freqShift;
  };
  // The product with 24347 is cut toward zero, not rounded: 0.00004 Hz gives 0.97 and becomes 0,
  // and -1.5 Hz gives -36520.5 and becomes -36520. NaN must become 0 and infinity must stop at
  // 2^62, since converting either directly to an integer is undefined.
  const Case cases[] = {{440.0, 10712680},
                        {0.0, 0},
                        {261.6255653005986, static_cast<std::int64_t>(261.6255653005986 * 24347.0)},
                        {44100.0, 1073702700},  // 24347 * 44100: a hair under one cycle
                        {0.00004, 0},
                        {-1.5, -36520},
                        {std::nan(""), 0},
                        {std::numeric_limits<double>::infinity(), std::int64_t{1} << 62}};
  for (const Case& c : cases) {
    RecordingOwner m;
    m.SetFrequency(c.f);
    EXPECT_EQ(m.FreqShift(), c.freqShift) << c.f;
  }
  RecordingOwner m;
  // SetFrequency1 stores the frequency alone, so the shift still belongs to the initial 440 Hz.
  m.SetFrequency1(1000.0);
  EXPECT_EQ(m.Frequency(), 1000.0);
  EXPECT_EQ(m.FreqShift(), 10712680);
}

TEST(MOscModTest, AddPhaseKeepsThirtyBitsForAnyFrameCount) {
  struct Case {
    std::int64_t phase;
    std::int64_t freqShift;
    std::int64_t n;
    std::int64_t result;
  };
  // A cycle is 2^30 units. Four steps of 2^28 land on 0, and a step of -1 from 0 wraps to the top.
  // In the last case 3 * (2^63 - 1) does not fit in 64 bits, but its low 30 bits are those of -3,
  // hence 2^30 - 3.
  const Case cases[] = {
      {0, 1 << 28, 3, 3 << 28},
      {0, 1 << 28, 4, 0},
      {5, 1 << 28, 5, (1 << 28) + 5},
      {0, -1, 1, (1 << 30) - 1},
      {0, 3, std::numeric_limits<std::int64_t>::max(), (1 << 30) - 3},
  };
  for (const Case& c : cases) {
    RecordingOwner m;
    m.SetPhase(c.phase);
    m.SetFreqShift(c.freqShift);
    m.AddPhase(c.n);
    EXPECT_EQ(m.Phase(), c.result) << c.n;
  }
  RecordingOwner m;
  m.AddPhase(17);
  m.ResetPhase();
  EXPECT_EQ(m.Phase(), 0);
}

TEST(MOscModTest, DefaultSyncVariantsRenderThroughTheOwnerAndLeaveSyncAlone) {
  RecordingOwner m;
  double out[4] = {};
  bool sync[4] = {true, false, true, false};
  // The range 1 to 3 differs from the full buffer, so swapped or replaced bounds would show in the
  // recorded call.
  m.SamplesWithSyncIn(out, sync, 1, 3);
  EXPECT_EQ(m.calls, 1);
  EXPECT_EQ(m.lastOut, out);
  EXPECT_EQ(m.lastStart, 1);
  EXPECT_EQ(m.lastEnd, 3);
  m.SamplesWithSyncOut(out, sync, 0, 4);
  EXPECT_EQ(m.calls, 2);
  EXPECT_EQ(m.lastEnd, 4);
  const bool unchanged[4] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sync[i], unchanged[i]) << i;
}

TEST(MOscModTest, OffsetPhaseWrapsWithoutOverflow) {
  struct Case {
    std::int64_t phase;
    std::int64_t ofs;
    std::int64_t result;
  };
  // 10 - 11 is -1, which wraps to 2^30 - 1. The largest integer has its low 30 bits all set, and
  // the smallest is a multiple of 2^30, so it leaves the phase 1 where it was.
  const Case cases[] = {{10, -(std::int64_t{1} << 30), 10},
                        {10, -11, (1 << 30) - 1},
                        {(1 << 30) - 1, 1, 0},
                        {0, std::numeric_limits<std::int64_t>::max(), (1 << 30) - 1},
                        {1, std::numeric_limits<std::int64_t>::min(), 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(MOscMod::OffsetPhase(c.phase, c.ofs), c.result) << c.phase << " " << c.ofs;
  }
}

}  // namespace
}  // namespace orvello

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "orvello/moscmod/MOscMod.h"

namespace orvello {
namespace {

// An owner that records the Samples calls its base forwards.
class RecordingOwner final : public IOscMod {
 public:
  RecordingOwner() : base(NewMOscMod(this)) {}
  void AddPhase(std::int64_t n) override { base.AddPhase(n); }
  double Frequency() const override { return base.Frequency(); }
  double NextSample() override { return base.NextSample(); }
  double NextSampleOfs(std::int64_t ofs) override { return base.NextSampleOfs(ofs); }
  void ResetPhase() override { base.ResetPhase(); }
  void Samples(double* out, std::int64_t start, std::int64_t end) override {
    lastOut = out;
    lastStart = start;
    lastEnd = end;
    ++calls;
  }
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override {
    base.SamplesWithSyncIn(out, sync, start, end);
  }
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override {
    base.SamplesWithSyncOut(out, sync, start, end);
  }
  void SetFrequency(double f) override { base.SetFrequency(f); }
  void SetNoteNo(std::int64_t n) override { base.SetNoteNo(n); }
  void SetWaveNo(std::int64_t n) override { base.SetWaveNo(n); }

  double* lastOut = nullptr;
  std::int64_t lastStart = -1;
  std::int64_t lastEnd = -1;
  int calls = 0;
  MOscMod base;
};

TEST(MOscModTest, NewBaseHolds440HzAndPhaseZero) {
  RecordingOwner m;
  EXPECT_EQ(m.base.Frequency(), 440.0);
  EXPECT_EQ(m.base.FreqShift(), 10712680);
  EXPECT_EQ(m.base.Phase(), 0);
  EXPECT_EQ(m.base.NextSample(), 0.0);
  EXPECT_EQ(m.base.NextSampleOfs(12345), 0.0);
}

TEST(MOscModTest, FrequencyBecomesATruncatedShiftOf24347PerHz) {
  struct Case {
    double f;
    std::int64_t freqShift;
  };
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
    EXPECT_EQ(m.base.FreqShift(), c.freqShift) << c.f;
  }
  RecordingOwner m;
  m.base.SetFrequency1(1000.0);
  EXPECT_EQ(m.Frequency(), 1000.0);
  EXPECT_EQ(m.base.FreqShift(), 10712680);
}

TEST(MOscModTest, AddPhaseKeepsThirtyBitsForAnyFrameCount) {
  struct Case {
    std::int64_t phase;
    std::int64_t freqShift;
    std::int64_t n;
    std::int64_t result;
  };
  const Case cases[] = {
      {0, 1 << 28, 3, 3 << 28},
      {0, 1 << 28, 4, 0},
      {5, 1 << 28, 5, (1 << 28) + 5},
      {0, -1, 1, (1 << 30) - 1},
      {0, 3, std::numeric_limits<std::int64_t>::max(), (1 << 30) - 3},
  };
  for (const Case& c : cases) {
    RecordingOwner m;
    m.base.SetPhase(c.phase);
    m.base.SetFreqShift(c.freqShift);
    m.AddPhase(c.n);
    EXPECT_EQ(m.base.Phase(), c.result) << c.n;
  }
  RecordingOwner m;
  m.AddPhase(17);
  m.ResetPhase();
  EXPECT_EQ(m.base.Phase(), 0);
}

TEST(MOscModTest, DefaultSyncVariantsRenderThroughTheOwnerAndLeaveSyncAlone) {
  RecordingOwner m;
  double out[4] = {};
  bool sync[4] = {true, false, true, false};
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

// Tests of the Game Boy-style long noise.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"

namespace orvello {
namespace {

constexpr std::int64_t kPeriod = 134213631;

std::vector<double> render(MOscGbLNoise& m, std::size_t n) {
  std::vector<double> out(n);
  m.Samples(out.data(), 0, static_cast<std::int64_t>(n));
  return out;
}

TEST(MOscGbLNoiseTest, TableIsTheRunningParityOfTheFeedbackBits) {
  MOscGbLNoise::Boot();
  // Worked out by hand from the register 0xFFFF with taps 14 and 13.
  const int first[40] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (std::int64_t i = 0; i < 40; ++i) EXPECT_EQ(MOscGbLNoise::TableEntry(i), first[i]) << i;
  double sum = 0.0;
  for (std::int64_t i = 0; i < MOscGbLNoise::kTableSize; ++i) {
    const double v = MOscGbLNoise::TableEntry(i);
    ASSERT_TRUE(v == 1.0 || v == -1.0) << i;
    sum += v;
  }
  EXPECT_EQ(sum, 1.0);
}

TEST(MOscGbLNoiseTest, DivisorIndexesGiveTheirRate) {
  struct Case {
    std::int64_t n;
    std::int64_t freqShift;  // 2^30 / (divisor * 11025)
  };
  const Case cases[] = {{0, 48695}, {-2, 48695}, {1, 24347}, {8, 3043}, {20, 380},
                        {53, 1},    {54, 0},     {63, 0},    {100, 0}};
  for (const Case& c : cases) {
    auto m = NewMOscGbLNoise();
    EXPECT_EQ(m->FreqShift(), 10712680) << "before any note";
    m->SetNoteNo(c.n);
    EXPECT_EQ(m->FreqShift(), c.freqShift) << c.n;
  }
  EXPECT_EQ(MOscGbLNoise::kDivisors[63], 458752);
}

TEST(MOscGbLNoiseTest, DivisorZeroSkipsElevenEntriesAndAveragesTwelve) {
  auto m = NewMOscGbLNoise();
  m->SetNoteNo(0);  // 48695 = 11 * 4096 + 3639
  const std::vector<double> out = render(*m, 3);
  EXPECT_EQ(out[0], MOscGbLNoise::TableEntry(0));
  double skipped = 0.0;
  for (std::int64_t k = 1; k <= 11; ++k) skipped += MOscGbLNoise::TableEntry(k);
  EXPECT_EQ(out[1], (MOscGbLNoise::TableEntry(11) + skipped) / 12);
  EXPECT_EQ(m->skip, 11);
  EXPECT_EQ(m->Phase(), 3 * 48695);
}

// The frame as a plain loop of whole-entry steps: the reference the
// constant-time advance must match bit for bit.
template <class Noise>
double loopFrame(std::int64_t period, std::int64_t freqShift, std::int64_t& phase,
                 std::int64_t& sum, std::int64_t& skip) {
  double v = Noise::TableEntry(phase >> 12);
  if (skip > 0) v = (v + static_cast<double>(sum)) / static_cast<double>(skip + 1);
  sum = 0;
  skip = 0;
  std::int64_t s = freqShift;
  while (s > 4096) {
    phase = (phase + 4096) % period;
    sum += static_cast<std::int64_t>(Noise::TableEntry(phase >> 12));
    skip += 1;
    s -= 4096;
  }
  phase = MOscGbLNoise::Wrap(phase + s, period);
  return v;
}

template <class Noise>
void expectFramesMatchTheLoop(std::unique_ptr<Noise> m, std::int64_t period) {
  struct Case {
    std::int64_t freqShift;
    std::int64_t phase;
    int frames;
  };
  const std::int64_t size = (period + 1) / 4096;
  const Case cases[] = {
      {10712680, 0, 3000},                    // the rate before any note, as an LFO keeps it
      {4097, period - 1, 300},                // one entry skipped, from the period's last unit
      {8192, (size - 2) * 4096 + 4095, 300},  // the lap that ends one entry short
      {48695, (size - 1) * 4096 + 17, 2000},  // divisor 0, wrapping every few frames
      {size * 4096 * 7 + 12345, 4095, 400},   // several laps of the table a frame
      {period * 3 + 5 * 4096, 123456 % period, 300},  // more than the whole period a frame
  };
  for (const Case& c : cases) {
    m->SetFreqShift(c.freqShift);
    m->SetPhase(c.phase);
    m->sum = 0;
    m->skip = 0;
    std::int64_t phase = c.phase;
    std::int64_t sum = 0;
    std::int64_t skip = 0;
    std::vector<double> out(static_cast<std::size_t>(c.frames));
    m->Samples(out.data(), 0, c.frames);
    for (int i = 0; i < c.frames; ++i) {
      const double want = loopFrame<Noise>(period, c.freqShift, phase, sum, skip);
      ASSERT_EQ(out[static_cast<std::size_t>(i)], want) << c.freqShift << " frame " << i;
    }
    EXPECT_EQ(m->Phase(), phase) << c.freqShift;
    EXPECT_EQ(m->sum, sum) << c.freqShift;
    EXPECT_EQ(m->skip, skip) << c.freqShift;
    // One more through the single-frame entry point.
    EXPECT_EQ(m->NextSample(), loopFrame<Noise>(period, c.freqShift, phase, sum, skip));
    EXPECT_EQ(m->Phase(), phase) << c.freqShift;
  }
}

TEST(MOscGbLNoiseTest, FastRatesAdvanceInConstantTimeAsTheStepLoopDid) {
  expectFramesMatchTheLoop(NewMOscGbLNoise(), kPeriod);
  expectFramesMatchTheLoop(NewMOscGbSNoise(), MOscGbSNoise::kPeriod);
}

TEST(MOscGbLNoiseTest, SlowRatesReadWithoutAveraging) {
  struct Case {
    std::int64_t freqShift;
    std::vector<std::int64_t> entries;
  };
  const Case cases[] = {
      {4096, {0, 1, 2, 3, 4, 5, 6, 7}}, {2048, {0, 0, 1, 1, 2, 2, 3, 3}}, {0, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    auto m = NewMOscGbLNoise();
    m->SetFreqShift(c.freqShift);
    m->SetPhase(14 * 4096);  // where the table changes sign
    const std::vector<double> out = render(*m, c.entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], MOscGbLNoise::TableEntry(14 + c.entries[i])) << c.freqShift << " " << i;
    }
    EXPECT_EQ(m->skip, 0);
  }
}

TEST(MOscGbLNoiseTest, PhaseStaysWithinThePeriod) {
  auto m = NewMOscGbLNoise();
  m->SetFreqShift(4096);
  m->SetPhase(32766 * 4096);
  EXPECT_EQ(m->NextSample(), MOscGbLNoise::TableEntry(32766));
  EXPECT_EQ(m->Phase(), 1);  // 32767 * 4096 is one unit past the period

  // The base skip masks to 30 bits; the phase is then brought back inside.
  auto a = NewMOscGbLNoise();
  a->SetNoteNo(0);
  a->AddPhase(100000);
  EXPECT_EQ(a->Phase(), ((std::int64_t{100000} * 48695) & 0x3FFFFFFF) % kPeriod);
  EXPECT_GE(a->Phase(), 0);
  EXPECT_LT(a->Phase(), kPeriod);
  // The default rate before a note also stays in range, frame after frame.
  auto d = NewMOscGbLNoise();
  for (int i = 0; i < 2000; ++i) {
    d->NextSample();
    ASSERT_LT(d->Phase(), kPeriod);
  }
}

TEST(MOscGbLNoiseTest, OffsetReadsWrapBothWaysAndKeepTheAveragingState) {
  auto m = NewMOscGbLNoise();
  m->SetNoteNo(0);
  render(*m, 1);
  ASSERT_EQ(m->skip, 11);
  const std::int64_t sum = m->sum;
  const std::int64_t phase = m->Phase();
  EXPECT_EQ(m->NextSampleOfs(-phase - 4096), MOscGbLNoise::TableEntry((kPeriod - 4096) >> 12));
  EXPECT_EQ(m->skip, 11);
  EXPECT_EQ(m->sum, sum);
  EXPECT_EQ(m->Phase(), phase + 48695);
  EXPECT_EQ(
      m->NextSampleOfs(INT64_MIN),
      MOscGbLNoise::TableEntry(
          MOscGbLNoise::Wrap(phase + 48695 + MOscGbLNoise::Wrap(INT64_MIN, kPeriod), kPeriod) >>
          12));
}

TEST(MOscGbLNoiseTest, ResetPhaseRestartsThePositionAndFrequencyIsOnlyStored) {
  auto m = NewMOscGbLNoise();
  m->SetNoteNo(3);
  render(*m, 9);
  m->ResetPhase();
  EXPECT_EQ(m->Phase(), 0);
  m->SetFrequency(880.0);
  EXPECT_EQ(m->Frequency(), 880.0);
  EXPECT_EQ(m->FreqShift(), MOscGbLNoise::ShiftForDivisor(3));
}

}  // namespace
}  // namespace orvello

// Tests of the user wave tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {
namespace {

// Phases count from 0 up to this value, 2^30, for one pass through a wave, so a 32-sample wave
// gives each sample exactly 2^25 phase units.
constexpr std::int64_t kCycle = std::int64_t{1} << 30;

// Sample read at the given phase of slot.
double readAt(const MOscWave::Memory& memory, std::int64_t slot, std::int64_t phase) {
  auto m = NewMOscWave(memory);
  m->SetWaveNo(slot);
  m->SetPhase(phase);
  return m->NextSample();
}

// A byte b becomes (b - 127.5) / 127.5, so 0 gives -1.0 and 255 gives 1.0. The ramp climbs 17 a
// sample: 15 * 17 = 255 puts the peak at sample 15, and sample 16 repeats it before the fall.
TEST(MOscWaveTest, DefaultWaveIsARampUpAndDown) {
  MOscWave::Memory memory;
  EXPECT_EQ(memory.WaveLength(0), 32);
  struct Case {
    std::int64_t i;
    double value;
  };
  const Case cases[] = {{0, -1.0}, {1, (17 - 127.5) / 127.5}, {15, 1.0}, {16, 1.0}, {31, -1.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(readAt(memory, 0, c.i * (kCycle / 32)), c.value) << c.i;
    EXPECT_EQ(memory.WaveEntry(0, c.i), c.value) << c.i;
  }
}

TEST(MOscWaveTest, SetWaveDecodesPairsOfHexDigits) {
  MOscWave::Memory memory;
  struct Case {
    std::string text;
    std::vector<double> samples;
  };
  const Case cases[] = {
      {"00ff", {-1.0, 1.0}},
      {"0", {0.0}},  // no complete pair: silence
      {"", {0.0}},
      {"80ff0", {(128 - 127.5) / 127.5, 1.0}},  // the unpaired last digit is ignored
      {"g1zz7f", {(1 - 127.5) / 127.5, -1.0, (127 - 127.5) / 127.5}},  // others count as 0
      {"FF7F", {-1.0, (0x70 - 127.5) / 127.5}},  // upper case is not a digit here
  };
  // Slot 1 is redefined by each case in turn, so a shorter text must also replace the longer wave
  // before it.
  for (const Case& c : cases) {
    memory.Define(1, c.text);
    ASSERT_EQ(memory.WaveLength(1), static_cast<std::int64_t>(c.samples.size())) << c.text;
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      EXPECT_EQ(memory.WaveEntry(1, static_cast<std::int64_t>(i)), c.samples[i]) << c.text;
    }
  }
}

TEST(MOscWaveTest, AnyLengthSpansOneCycle) {
  MOscWave::Memory memory;
  memory.Define(1, "00ff");
  EXPECT_EQ(readAt(memory, 1, 0), -1.0);
  EXPECT_EQ(readAt(memory, 1, kCycle / 2 - 1), -1.0);
  EXPECT_EQ(readAt(memory, 1, kCycle / 2), 1.0);
  EXPECT_EQ(readAt(memory, 1, kCycle - 1), 1.0);

  memory.Define(2, "00807f");  // three samples: thirds of the cycle
  // The divisor has to stay fractional, 357913941.33. Phase 357913941 is then still in sample 0
  // and 357913942 is the first of sample 1. A truncated divisor would turn phase kCycle - 1 into
  // index 3, past the end of the table.
  const double divisor = 1073741824.0 / 3;
  EXPECT_EQ(readAt(memory, 2, static_cast<std::int64_t>(divisor) + 1), (128 - 127.5) / 127.5);
  EXPECT_EQ(readAt(memory, 2, static_cast<std::int64_t>(divisor)), -1.0);
  EXPECT_EQ(readAt(memory, 2, kCycle - 1), (127 - 127.5) / 127.5);
}

TEST(MOscWaveTest, OnlyTheFirst2048CharactersAreRead) {
  MOscWave::Memory memory;
  // The trailing zeros would decode to -1.0 at the end of the cycle, so reading 1.0 there shows
  // that they were dropped.
  memory.Define(4, std::string(2048, 'f') + "0000");
  EXPECT_EQ(memory.WaveLength(4), 1024);
  EXPECT_EQ(readAt(memory, 4, kCycle - 1), 1.0);
}

TEST(MOscWaveTest, WaveNumbersAreClampedAndEmptySlotsPlayWaveZero) {
  MOscWave::Memory memory;
  memory.Define(31, "ff");
  auto m = NewMOscWave(memory);
  m->SetWaveNo(99);
  EXPECT_EQ(m->waveNo, 31);
  ASSERT_FALSE(memory.Defined(20));
  m->SetWaveNo(20);
  // The number kept is the one after the fallback, not the requested 20.
  EXPECT_EQ(m->waveNo, 0);
  // The memory reads its slots as the module picks them.
  EXPECT_EQ(memory.WaveLength(99), 1);
  EXPECT_EQ(memory.WaveEntry(99, 0), 1.0);
  EXPECT_EQ(memory.WaveLength(20), 32);
  EXPECT_EQ(memory.WaveLength(-1), 32);
  EXPECT_EQ(memory.WaveEntry(20, 31), memory.WaveEntry(0, 31));
}

TEST(MOscWaveTest, OffsetWrapsAndSyncOutCountsExactlyOneCycleAsNew) {
  MOscWave::Memory memory;
  auto m = NewMOscWave(memory);
  // With no phase advance between samples, the offset alone decides which sample is read.
  m->SetFreqShift(0);
  EXPECT_EQ(m->NextSampleOfs(15 * (kCycle / 32)), 1.0);
  EXPECT_EQ(m->NextSampleOfs(-kCycle), -1.0);
  // One sample back from phase 0 wraps to sample 31.
  EXPECT_EQ(m->NextSampleOfs(-(kCycle / 32)), -1.0);
  EXPECT_EQ(m->Phase(), 0);

  // Four steps of a quarter land on exactly kCycle, which already counts as a new cycle, so the
  // flag is set at samples 3 and 7.
  m->SetFreqShift(kCycle / 4);
  bool sync[8];
  std::vector<double> out(8);
  m->SamplesWithSyncOut(out.data(), sync, 0, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sync[i], i % 4 == 3) << i;
}

}  // namespace
}  // namespace orvello

// Tests of the Game Boy-style wave memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvello/moscmod/moscgbwave/MOscGbWave.h"

namespace orvello {
namespace {

// Plays 32-entry waves of 4-bit values and compares the samples with values worked out from the
// nibbles. A cycle moves 2^25 phase units a frame, which is one entry, and 32 of them make the
// 2^30 period, so sample i is entry i. A nibble n becomes (n - 7.5) / 7.5: 0 gives -1 and 15 gives
// 1.
std::vector<double> cycle(const MOscGbWave::Memory& memory, std::int64_t waveNo) {
  auto m = NewMOscGbWave(memory);
  m->SetWaveNo(waveNo);
  m->SetFreqShift(std::int64_t{1} << 25);
  std::vector<double> out(32);
  m->Samples(out.data(), 0, 32);
  return out;
}

TEST(MOscGbWaveTest, DefaultWaveRisesBy2Over15ToPlusOneAndFallsBack) {
  MOscGbWave::Memory memory;
  const std::vector<double> out = cycle(memory, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    const double v = (static_cast<double>(i) - 7.5) / 7.5;
    EXPECT_EQ(out[i], v) << i;
    EXPECT_EQ(out[31 - i], v) << 31 - i;
  }
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[15], 1.0);
  EXPECT_EQ(out[16], 1.0);
}

TEST(MOscGbWaveTest, SetWaveReadsOneNibbleACharacter) {
  MOscGbWave::Memory memory;
  struct Case {
    std::string text;
    std::vector<double> first;  // first samples of the slot
    double rest;                // every later sample
  };
  const Case cases[] = {
      {std::string(32, 'f'), {1.0}, 1.0},
      {"0f8a", {-1.0, 1.0, (8 - 7.5) / 7.5, (10 - 7.5) / 7.5}, -1.0},       // short: rest is 0
      {"zF7-", {-1.0, -1.0, (7 - 7.5) / 7.5, -1.0}, -1.0},                  // not lower-case hex: 0
      {std::string(32, '9') + "ffff", {(9 - 7.5) / 7.5}, (9 - 7.5) / 7.5},  // only 32 read
  };
  // Slot 3 is redefined for each text, so the entries a short text leaves out must read as 0 and
  // not as the previous wave.
  for (const Case& c : cases) {
    memory.Define(3, c.text);
    ASSERT_TRUE(memory.Defined(3));
    const std::vector<double> out = cycle(memory, 3);
    for (std::size_t i = 0; i < 32; ++i) {
      const double want = i < c.first.size() ? c.first[i] : c.rest;
      EXPECT_EQ(out[i], want) << c.text << " sample " << i;
    }
  }
}

TEST(MOscGbWaveTest, WaveNumbersAreClampedAndEmptySlotsPlayWaveZero) {
  MOscGbWave::Memory memory;
  memory.Define(31, std::string(32, 'a'));
  auto m = NewMOscGbWave(memory);
  // 40 is held to the last slot, 31; 17 is in range but empty, so it falls back to 0.
  m->SetWaveNo(40);
  EXPECT_EQ(m->waveNo, 31);
  ASSERT_FALSE(memory.Defined(17));
  m->SetWaveNo(17);
  EXPECT_EQ(m->waveNo, 0);
  EXPECT_EQ(cycle(memory, 17), cycle(memory, 0));
  // The memory reads its slots as the module picks them.
  EXPECT_EQ(memory.WaveEntry(40, 0), 1.0 / 3.0);
  for (const std::int64_t slot : {std::int64_t{17}, std::int64_t{-1}}) {
    EXPECT_EQ(memory.WaveEntry(slot, 0), memory.WaveEntry(0, 0)) << slot;
    EXPECT_EQ(memory.WaveEntry(slot, 31), memory.WaveEntry(0, 31)) << slot;
  }
}

TEST(MOscGbWaveTest, OffsetReadsAnotherEntryWithoutMovingThePhase) {
  MOscGbWave::Memory memory;
  auto m = NewMOscGbWave(memory);
  m->SetFreqShift(0);
  // With a zero shift the phase stays at 0, so each read shows its offset alone: 15 entries ahead
  // is the top of the wave.
  EXPECT_EQ(m->NextSampleOfs(std::int64_t{15} << 25), 1.0);
  EXPECT_EQ(m->NextSampleOfs(-(std::int64_t{1} << 25)), -1.0);  // wraps to entry 31
  // A whole period back lands on entry 0 again.
  EXPECT_EQ(m->NextSampleOfs(-(std::int64_t{1} << 30)), -1.0);
  EXPECT_EQ(m->Phase(), 0);
}

}  // namespace
}  // namespace orvello

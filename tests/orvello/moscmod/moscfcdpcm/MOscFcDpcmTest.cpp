// Tests of the delta-modulation sample player.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"

namespace orvello {
namespace {

// Checks a player that reads base64 text as one-bit deltas and turns the running level into
// samples. The tests fill slots of a Memory and read them back directly, or play them and look at
// the samples and the player's position fields. Selection comes before ResetPhase, because the
// restart loads the selected slot's start level and bit count. At a shift of kOneStep each frame
// uses one bit, so frames count bits.
constexpr std::int64_t kOneStep = 176400;  // phase units of one delta step

// Maps the level to a sample: 64 gives 0, 1 gives -0.984375 and 127 gives 0.984375. The factor is
// 1/64, exact in binary, so samples can be compared with EXPECT_EQ.
double level(std::int64_t wav) {
  return static_cast<double>(wav - 64) * 0.015625;
}

// A player on slot, restarted, stepping once per frame.
std::unique_ptr<MOscFcDpcm> player(const MOscFcDpcm::Memory& memory, std::int64_t slot) {
  auto m = NewMOscFcDpcm(memory);
  m->SetWaveNo(slot);
  m->ResetPhase();
  m->SetFreqShift(kOneStep);
  return m;
}

TEST(MOscFcDpcmTest, PlayedLengthIs128kPlus8BitsOfTheText) {
  MOscFcDpcm::Memory memory;
  struct Case {
    std::size_t chars;
    std::int64_t bits;
  };
  // Six bits a character make whole bytes, rounded down to 128k + 8 bits: 22 characters hold 16
  // bytes, short of 136 bits, and give 8; 23 hold 17 bytes and give 136. The longest is 255 * 128
  // + 8 = 32648.
  const Case cases[] = {{0, 8},    {1, 8},    {4, 8},        {22, 8},      {23, 136},
                        {24, 136}, {44, 264}, {5442, 32648}, {6000, 32648}};
  for (const Case& c : cases) {
    memory.Define(2, 64, 0, std::string(c.chars, 'Q'));
    EXPECT_EQ(memory.BitLength(2), c.bits) << c.chars << " characters";
  }
}

TEST(MOscFcDpcmTest, Base64BytesFillWordsLowByteFirst) {
  MOscFcDpcm::Memory memory;
  struct Case {
    std::string text;
    std::vector<std::uint32_t> words;
  };
  // AQID decodes to the bytes 01 02 03, and the first goes to the lowest bits: 0x00030201.
  const Case cases[] = {
      {"AQID", {0x00030201u, 0}}, {"AQIDBA==", {0x04030201u, 0}},
      {"////", {0x00FFFFFFu}},    {"+/+/", {0x00BFFFFBu}},
      {"za09", {0x003DADCDu}},    {"A!?~", {0}},  // outside the alphabet: 0
  };
  for (const Case& c : cases) {
    memory.Define(3, 0, 0, c.text);
    for (std::size_t w = 0; w < c.words.size(); ++w) {
      EXPECT_EQ(memory.Word(3, static_cast<std::int64_t>(w)), c.words[w])
          << c.text << " word " << w;
    }
  }
  // A redefinition clears what the previous one left.
  memory.Define(3, 5, 1, "////////");
  // The eight slashes filled word 0 and half of word 1, so both must be cleared although the new
  // text is shorter than a word.
  memory.Define(3, 7, 0, "AA");
  EXPECT_EQ(memory.Word(3, 0), 0u);
  EXPECT_EQ(memory.Word(3, 1), 0u);
  EXPECT_EQ(memory.Initial(3), 7);
  EXPECT_FALSE(memory.Loop(3));
}

TEST(MOscFcDpcmTest, TextBeyondTheCapacityIsCutAndFillsEveryPlayedWord) {
  MOscFcDpcm::Memory memory;
  memory.Define(4, 0, 0, std::string(6000, '/'));
  EXPECT_EQ(memory.Word(4, 0), 0xFFFFFFFFu);
  // 32648 / 32 = 1020.25, so word 1020 is the last one played, by 8 of its bits.
  EXPECT_EQ(memory.Word(4, 1020), 0xFFFFFFFFu);
  EXPECT_EQ(memory.BitLength(4), 32648);
}

TEST(MOscFcDpcmTest, OnesHoldTheTopAndZerosFallByTwoToTheBottom) {
  MOscFcDpcm::Memory memory;
  memory.Define(5, 127, 0, std::string(24, '/'));
  memory.Define(6, 127, 0, std::string(24, 'A'));
  auto ones = player(memory, 5);
  auto zeros = player(memory, 6);
  std::vector<double> up(140);
  std::vector<double> down(140);
  ones->Samples(up.data(), 0, 140);
  zeros->Samples(down.data(), 0, 140);
  for (std::size_t i = 0; i < 140; ++i) {
    EXPECT_EQ(up[i], 0.984375) << i;
    // The step comes before the output, hence i + 1. The level reaches 1 at i = 62 and stays
    // there, as another step down would leave the range.
    const std::int64_t wav = 127 - 2 * static_cast<std::int64_t>(i + 1);
    EXPECT_EQ(down[i], level(wav < 1 ? 1 : wav)) << i;
  }
  EXPECT_EQ(down.back(), -0.984375);
  EXPECT_EQ(zeros->length, 0);
  // 140 frames outlast the 136 bits, so the position stops just past the last bit: word 4, bit 8.
  EXPECT_EQ(zeros->address, 136 / 32);
  EXPECT_EQ(zeros->bit, 136 % 32);
}

TEST(MOscFcDpcmTest, LoopRepeatsFromTheFirstBitWithoutItTheLastValueHolds) {
  MOscFcDpcm::Memory memory;
  // "Dw": the byte 0x0F, played from its lowest bit: four ups, four downs.
  const std::vector<std::int64_t> pattern = {66, 68, 70, 72, 70, 68, 66, 64};
  for (const std::int64_t loop : {0, 1}) {
    memory.Define(7, 64, loop, "Dw");
    ASSERT_EQ(memory.BitLength(7), 8);
    auto m = player(memory, 7);
    std::vector<double> out(24);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = m->NextSample();
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Four ups and four downs cancel, so each lap of the loop starts at 64 again and repeats the
      // same eight values.
      const std::int64_t wav = (i < 8 || loop != 0) ? pattern[i % 8] : 64;
      EXPECT_EQ(out[i], level(wav)) << "loop " << loop << " frame " << i;
    }
  }
}

TEST(MOscFcDpcmTest, ResetPhaseRestartsTheSelectedSlot) {
  MOscFcDpcm::Memory memory;
  memory.Define(8, 30, 0, std::string(24, '/'));
  auto m = player(memory, 8);
  for (int i = 0; i < 50; ++i) m->NextSampleOfs(i * 1000);
  m->ResetPhase();
  EXPECT_EQ(m->Phase(), 0);
  EXPECT_EQ(m->address, 0);
  EXPECT_EQ(m->bit, 0);
  EXPECT_EQ(m->ofs, 0);
  EXPECT_EQ(m->wav, 30);
  EXPECT_EQ(m->length, 136);
}

TEST(MOscFcDpcmTest, RateIndexesAndFrequenciesSetTheStepRate) {
  MOscFcDpcm::Memory memory;
  struct Case {
    std::int64_t n;
    std::int64_t freqShift;
  };
  // Indexes are clamped to 0..15: -4 reads as 0 and 60 as 15.
  const Case cases[] = {{0, 7159092 / 428}, {-4, 7159092 / 428}, {13, 7159092 / 85},
                        {14, 7159092 / 72}, {15, 7159092 / 54},  {60, 7159092 / 54}};
  auto m = NewMOscFcDpcm(memory);
  for (const Case& c : cases) {
    m->SetNoteNo(c.n);
    EXPECT_EQ(m->FreqShift(), c.freqShift) << c.n;
  }
  m->SetDpcmFreq(13);
  EXPECT_EQ(m->FreqShift(), 84224);
  m->SetFrequency(440.7);
  EXPECT_EQ(m->FreqShift(), 28204);  // trunc(440.7 * 64)
}

TEST(MOscFcDpcmTest, OnlyOffsetChangesMoveThePlayerAtOneOver128) {
  MOscFcDpcm::Memory memory;
  memory.Define(9, 64, 0, std::string(24, '/'));
  auto m = player(memory, 9);
  m->SetFreqShift(0);
  EXPECT_EQ(m->NextSampleOfs(0), level(64));
  EXPECT_EQ(m->NextSampleOfs(kOneStep * 128), level(66));  // one step
  EXPECT_EQ(m->NextSampleOfs(kOneStep * 128), level(66));  // unchanged offset: none
  EXPECT_EQ(m->Phase(), 0);
  EXPECT_EQ(m->ofs, kOneStep * 128);

  // A change of -1 floors to -1 unit: the phase wraps to 2^30 - 1 and pays
  // out every whole step in it.
  auto w = player(memory, 9);
  w->SetFreqShift(0);
  w->NextSampleOfs(-1);
  // 2^30 - 1 holds 6086 whole steps, far more than the 136 bits, and 171423 units over. The level
  // climbs from 64 in twos and stops at 126, as 128 would pass the top.
  EXPECT_EQ(w->Phase(), 1073741823 % kOneStep);
  EXPECT_EQ(w->length, 0);
  EXPECT_EQ(w->wav, 126);

  // Offsets at the ends of the 64-bit range do not overflow the difference.
  auto e = player(memory, 9);
  e->SetFreqShift(0);
  e->NextSampleOfs(INT64_MAX);
  EXPECT_EQ(e->Phase(), ((INT64_MAX >> 7) & 0x3FFFFFFF) % kOneStep);
  e->NextSampleOfs(INT64_MIN);
  EXPECT_EQ(e->ofs, INT64_MIN);
}

TEST(MOscFcDpcmTest, WaveNumbersAreClampedAndEmptySlotsPlaySlotZero) {
  MOscFcDpcm::Memory memory;
  memory.Define(15, 10, 0, "AAAA");
  auto m = NewMOscFcDpcm(memory);
  m->SetWaveNo(99);
  EXPECT_EQ(m->waveNo, 15);
  ASSERT_FALSE(memory.Defined(12));
  // Slot 12 is in range but undefined, so the choice falls to slot 0, which is there without a
  // Define.
  m->SetWaveNo(12);
  EXPECT_EQ(m->waveNo, 0);
  // The memory reads its slots as the module picks them.
  EXPECT_EQ(memory.Initial(99), 10);
  EXPECT_EQ(memory.BitLength(99), memory.BitLength(15));
  EXPECT_EQ(memory.Initial(12), 127);
  EXPECT_EQ(memory.BitLength(12), 8);
  EXPECT_EQ(memory.Initial(-1), 127);
  // Slot 0: eight zero bits from 127.
  m->ResetPhase();
  EXPECT_EQ(m->wav, 127);
  EXPECT_EQ(m->length, 8);
}

}  // namespace
}  // namespace orvello

// The hardware-LFO word: what Pack stores, Unpack gives back, and bits outside the fields.
#include "orvello/ichannel/MHwLfoWord.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvello {
namespace {

TEST(MHwLfoWord, UnpackReturnsThePackedFields) {
  const MHwLfoWord cases[] = {
      {2, 200, 100, 37, 5, 1},
      {3, 255, 127, 127, 7, 3},
      {0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 1, 1},
  };
  for (const MHwLfoWord& c : cases) {
    const std::int64_t word = MHwLfoWord::Pack(c.wave, c.freq, c.pmd, c.amd, c.pms, c.ams);
    EXPECT_EQ(MHwLfoWord::Unpack(word), c) << word;
  }
  EXPECT_EQ(MHwLfoWord::Pack(2, 200, 100, 37, 5, 1),
            (2LL << 27) | (200LL << 19) | (100LL << 12) | (37LL << 5) | (5 << 2) | 1);
}

// Each field is masked to its width before it is packed: nothing spills
// into the field beside it.
TEST(MHwLfoWord, PackMasksEachFieldToItsWidth) {
  struct Case {
    std::int64_t wave, freq, pmd, amd, pms, ams, packed;
  };
  const Case cases[] = {
      {2, 200, 100, 0, 5, 1, 373702677},
      // A frequency of 256 is masked to 0.
      {2, 256, 100, 0, 5, 1, 373702677 - 200 * (1 << 19)},
      // One field at a time at its maximum: the bit layout.
      {3, 0, 0, 0, 0, 0, 3LL << 27},
      {0, 255, 0, 0, 0, 0, 255LL << 19},
      {0, 0, 127, 0, 0, 0, 127LL << 12},
      {0, 0, 0, 127, 0, 0, 127LL << 5},
      {0, 0, 0, 0, 7, 0, 7LL << 2},
      {0, 0, 0, 0, 0, 3, 3},
      // Excess bits of every argument vanish; nothing spills over.
      {4, 256, 128, 128, 8, 4, 0},
      {-1, -1, -1, -1, -1, -1, (1LL << 29) - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MHwLfoWord::Pack(c.wave, c.freq, c.pmd, c.amd, c.pms, c.ams), c.packed)
        << c.wave << " " << c.freq << " " << c.pmd << " " << c.amd << " " << c.pms << " " << c.ams;
  }
}

TEST(MHwLfoWord, BitsAboveTheWaveformAreIgnored) {
  const std::int64_t word = MHwLfoWord::Pack(2, 200, 100, 37, 5, 1);
  EXPECT_EQ(MHwLfoWord::Unpack(word | (std::int64_t{0x7F} << 29)), MHwLfoWord::Unpack(word));
  // A negative word reads its low 29 bits: every field at its maximum.
  EXPECT_EQ(MHwLfoWord::Unpack(-1), (MHwLfoWord{3, 255, 127, 127, 7, 3}));
}

}  // namespace
}  // namespace orvello

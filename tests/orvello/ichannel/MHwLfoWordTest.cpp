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

TEST(MHwLfoWord, BitsAboveTheWaveformAreIgnored) {
  const std::int64_t word = MHwLfoWord::Pack(2, 200, 100, 37, 5, 1);
  EXPECT_EQ(MHwLfoWord::Unpack(word | (std::int64_t{0x7F} << 29)), MHwLfoWord::Unpack(word));
  // A negative word reads its low 29 bits: every field at its maximum.
  EXPECT_EQ(MHwLfoWord::Unpack(-1), (MHwLfoWord{3, 255, 127, 127, 7, 3}));
}

}  // namespace
}  // namespace orvello

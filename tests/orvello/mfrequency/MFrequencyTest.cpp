// Tests of the note-to-frequency table.
#include "orvello/mfrequency/MFrequency.h"

#include <gtest/gtest.h>

namespace orvello {

// Looks up the frequency at known indices, 100 to a semitone, and checks that indices below 0 or
// above 12799 give the end entries.
TEST(MFrequencyTest, ReferenceEntriesAndClampedEnds) {
  struct Case {
    std::int64_t index;
    double hz;
  };
  const Case cases[] = {
      {0, 8.175798915643707},     {6000, 261.6255653005986},     {6900, 440.0},
      {12799, 13282.076078374897}, {-1, 8.175798915643707},      {12800, 13282.076078374897},
      {-1000000, 8.175798915643707}, {1000000, 13282.076078374897},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(MFrequency::Frequency(c.index), c.hz) << c.index;
  }
  // The loop tolerates 4 ULPs; this entry must be exact.
  EXPECT_EQ(MFrequency::Frequency(6900), 440.0);
}

}  // namespace orvello

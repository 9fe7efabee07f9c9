// The note-to-frequency table.
#pragma once

#include <cstdint>

namespace orvello {

// Note-to-frequency table: 12800 entries one cent apart, index = note number
// x 100 + detune in cents; entry 6900 is 440 Hz.
class MFrequency {
 public:
  static constexpr std::int64_t kTableSize = 12800;
  // Clamps the index to 0 ... 12799 and returns that entry in Hz.
  static double Frequency(std::int64_t index);
  // Builds the table; called once at program start, safe to call again.
  static void Boot();
};

}  // namespace orvello

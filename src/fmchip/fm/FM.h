// The LFO modulation tables shared by every chip.
#pragma once

#include <cstdint>

namespace fmchip {

// The LFO modulation tables shared by every chip: 2 types x 8 depth rows x
// 256 LFO levels. The chip uses type 1; of type 0 only row 0 (all zero) is read.
class FM {
 public:
  static constexpr std::int64_t kTypes = 2;
  static constexpr std::int64_t kDepths = 8;
  static constexpr std::int64_t kLevels = 256;

  // Builds both tables once; later calls return at once.
  static void MakeLFOTable();
  // Row [t][d] of the phase-modulation table (builds the tables if needed).
  static const std::int64_t* LfoPmRow(std::int64_t t, std::int64_t d);
  // Row [t][a] of the amplitude-modulation table.
  static const std::int64_t* LfoAmRow(std::int64_t t, std::int64_t a);
  static std::int64_t LfoPm(std::int64_t t, std::int64_t d, std::int64_t k) {
    return LfoPmRow(t, d)[k];
  }
  static std::int64_t LfoAm(std::int64_t t, std::int64_t a, std::int64_t k) {
    return LfoAmRow(t, a)[k];
  }
};

}  // namespace fmchip

// The LFO modulation tables shared by every chip, built once.
#include "fmchip/fm/FM.h"

#include <mutex>

#include "fmchip/jaggarray/JaggArray.h"
#include "orvello/mmath/MMath.h"

namespace fmchip {

namespace {

using orvello::MMath;

constexpr double kPi = 3.141592653589793;
// One LFO cycle is 256 levels.
constexpr double kLevelToCycle = 0.00390625;
constexpr double kPmScale = 0.6;
constexpr double kPmUnit = 65536.0;

// Phase-modulation depth per type and depth row.
constexpr double kPmDepth[2][8] = {
    {0.0, 1.0 / 360.0, 2.0 / 360.0, 3.0 / 360.0, 4.0 / 360.0, 6.0 / 360.0, 12.0 / 360.0,
     24.0 / 360.0},
    {0.0, 1.0 / 480.0, 2.0 / 480.0, 4.0 / 480.0, 10.0 / 480.0, 20.0 / 480.0, 80.0 / 480.0,
     140.0 / 480.0},
};
// Amplitude rows 0..3 shift (k * 4) right by these; rows 4..7 stay 0.
constexpr std::int64_t kAmRows = 4;
constexpr std::int64_t kAmShift[2][4] = {{31, 6, 4, 3}, {31, 2, 1, 0}};
constexpr std::int64_t kAmStep = 8;

JaggArray::Table3 lfoPmTable;
JaggArray::Table3 lfoAmTable;
std::once_flag built;

void build() {
  lfoPmTable = JaggArray::I3(FM::kTypes, FM::kDepths, FM::kLevels);
  lfoAmTable = JaggArray::I3(FM::kTypes, FM::kDepths, FM::kLevels);
  for (std::int64_t t = 0; t < FM::kTypes; ++t) {
    for (std::int64_t d = 0; d < FM::kDepths; ++d) {
      for (std::int64_t k = 0; k < FM::kLevels; ++k) {
        // Adding and removing 1 in double precision is the model's own
        // rounding of the small depths; keep both steps.
        double v = kPmScale * kPmDepth[t][d] * MMath::Sin(static_cast<double>(2 * k) * kPi *
                                                          kLevelToCycle);
        v = v + 1.0;
        v = v - 1.0;
        lfoPmTable[t][d][k] = static_cast<std::int64_t>(v * kPmUnit);
      }
    }
    for (std::int64_t a = 0; a < kAmRows; ++a) {
      for (std::int64_t k = 0; k < FM::kLevels; ++k) {
        lfoAmTable[t][a][k] = ((k * 4) >> kAmShift[t][a]) * kAmStep;
      }
    }
  }
}

}  // namespace

void FM::MakeLFOTable() { std::call_once(built, build); }

const std::int64_t* FM::LfoPmRow(std::int64_t t, std::int64_t d) {
  MakeLFOTable();
  return lfoPmTable[t][d].data();
}

const std::int64_t* FM::LfoAmRow(std::int64_t t, std::int64_t a) {
  MakeLFOTable();
  return lfoAmTable[t][a].data();
}

}  // namespace fmchip

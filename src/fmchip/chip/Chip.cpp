// The parameters a chip shares with its channels and operators.
#include "fmchip/chip/Chip.h"

namespace fmchip {

namespace {
constexpr double kDt2Level[Chip::kDt2Count] = {1.0, 1.414, 1.581, 1.732};
}  // namespace

Chip::Chip() : multable_(JaggArray::I2(kDt2Count, kMulCount)) { makeTable(); }

void Chip::SetRatio(std::int64_t ratio) {
  ratio_ = ratio;
  makeTable();
}

void Chip::makeTable() {
  for (std::int64_t d = 0; d < kDt2Count; ++d) {
    const double level = kDt2Level[d] * static_cast<double>(ratio_);
    for (std::int64_t m = 0; m < kMulCount; ++m) {
      // Multiple 0 is half of multiple 1.
      const double factor = m == 0 ? 1.0 : static_cast<double>(2 * m);
      multable_[d][m] = static_cast<std::int64_t>(level * factor);
    }
  }
}

std::unique_ptr<Chip> NewChip() { return std::make_unique<Chip>(); }

}  // namespace fmchip

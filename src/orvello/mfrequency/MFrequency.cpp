// The note-to-frequency table, built once.
#include "orvello/mfrequency/MFrequency.h"

#include <array>

#include "orvello/mmath/MMath.h"

namespace orvello {

namespace {

struct Table {
  std::array<double, MFrequency::kTableSize> hz{};
  Table() {
    for (std::int64_t i = 0; i < MFrequency::kTableSize; ++i) {
      hz[static_cast<std::size_t>(i)] =
          440.0 * MMath::Exp2(static_cast<double>(i - 6900) / 1200.0);
    }
  }
};

// Built on first use (or by Boot): a run that plays no note, and the
// program's options that render nothing, never pay for it.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

void MFrequency::Boot() { (void)table(); }

double MFrequency::Frequency(std::int64_t index) {
  if (index < 0) index = 0;
  if (index > kTableSize - 1) index = kTableSize - 1;
  return table().hz[static_cast<std::size_t>(index)];
}

}  // namespace orvello

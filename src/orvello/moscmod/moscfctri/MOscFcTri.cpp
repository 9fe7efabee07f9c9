// The stepped triangle's tables.
#include "orvello/moscmod/moscfctri/MOscFcTri.h"

#include <mutex>

namespace orvello {

void MOscFcTri::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // Variant 0: 16 equal steps up from -1 to +1, mirrored down.
    for (std::size_t i = 0; i < 16; ++i) {
      const double v = static_cast<double>(i) * 2.0 / 15 - 1;
      table[0][i] = v;
      table[0][31 - i] = v;
    }
    // Variant 1 starts at 0; its first rise divides by 14, not 15.
    for (std::size_t i = 0; i < 8; ++i) table[1][i] = static_cast<double>(i) * 2.0 / 14;
    for (std::size_t i = 8; i < 24; ++i) {
      table[1][i] = static_cast<double>(8 - static_cast<std::int64_t>(i)) * 2.0 / 15 + 1;
    }
    for (std::size_t i = 24; i < 32; ++i) table[1][i] = static_cast<double>(i - 24) * 2.0 / 15 - 1;
  });
}

std::unique_ptr<MOscFcTri> NewMOscFcTri() {
  return std::make_unique<MOscFcTri>();
}

}  // namespace orvello

// Allocation of the chip's nested integer tables.
#include "fmchip/jaggarray/JaggArray.h"

#include <cstddef>

namespace fmchip {

namespace {
std::size_t count(std::int64_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
}  // namespace

JaggArray::Table2 JaggArray::I2(std::int64_t n, std::int64_t m) {
  return Table2(count(n), Row(count(m), 0));
}

JaggArray::Table3 JaggArray::I3(std::int64_t n, std::int64_t m, std::int64_t k) {
  return Table3(count(n), I2(m, k));
}

}  // namespace fmchip

// Allocation of the chip's nested integer tables.
#pragma once

#include <cstdint>
#include <vector>

namespace fmchip {

// Allocation of the chip's nested integer tables, every entry 0.
class JaggArray {
 public:
  using Row = std::vector<std::int64_t>;
  using Table2 = std::vector<Row>;
  using Table3 = std::vector<Table2>;

  // n rows of m integers.
  static Table2 I2(std::int64_t n, std::int64_t m);
  // n x m rows of k integers.
  static Table3 I3(std::int64_t n, std::int64_t m, std::int64_t k);
};

}  // namespace fmchip

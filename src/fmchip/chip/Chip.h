// The parameters a chip shares with its channels and operators.
#pragma once

#include <cstdint>
#include <memory>

#include "fmchip/jaggarray/JaggArray.h"

namespace fmchip {

// Parameters one chip shares with its channels and operators.
class Chip {
 public:
  static constexpr std::int64_t kDt2Count = 4;
  static constexpr std::int64_t kMulCount = 16;

  Chip();

  std::int64_t Ratio() const { return ratio_; }
  // Stores the output-rate ratio and rebuilds the multiplier table.
  void SetRatio(std::int64_t ratio);
  std::int64_t AML() const { return Aml_; }
  void SetAML(std::int64_t v) { Aml_ = v; }
  std::int64_t PML() const { return Pml_; }
  void SetPML(std::int64_t v) { Pml_ = v; }
  std::int64_t PMV() const { return Pmv_; }
  void SetPMV(std::int64_t v) { Pmv_ = v; }
  // Phase-step multiplier for detune-2 value dt2 and multiple mul.
  std::int64_t MulValue(std::int64_t dt2, std::int64_t mul) const { return multable_[dt2][mul]; }
  void makeTable();

  std::int64_t ratio_ = 0;  // chip rate / output rate x 128
  std::int64_t Aml_ = 0;    // LFO amplitude level 0..255
  std::int64_t Pml_ = 0;    // LFO phase level 0..255
  std::int64_t Pmv_ = 0;    // current phase-modulation value
  JaggArray::Table2 multable_;
};

std::unique_ptr<Chip> NewChip();

}  // namespace fmchip

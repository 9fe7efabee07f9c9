#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// Sawtooth, form 1. Variants: 0 rises from -1 to +1; 1 the same shifted by half a cycle.
class MOscSaw final : public MOscMod {
 public:
  static constexpr std::int64_t kWaves = 2;
  static constexpr std::int64_t kTableSize = 65536;
  static constexpr int kIndexShift = 14;  // index = phase >> kIndexShift

  // Builds the shared tables once.
  static void Boot();
  // Entry index of wave variant w (both clamped), for inspection.
  static double TableEntry(std::int64_t w, std::int64_t index);

  MOscSaw();
  MOscSaw(const MOscSaw&) = delete;
  MOscSaw& operator=(const MOscSaw&) = delete;

  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override;
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override;
  // n of 2 or more selects variant 1.
  void SetWaveNo(std::int64_t n) override;

  std::int64_t waveNo = 0;

 private:
  const double* wave() const { return table[static_cast<std::size_t>(waveNo)].data(); }

  static std::array<std::array<double, kTableSize>, kWaves> table;
};

std::unique_ptr<MOscSaw> NewMOscSaw();

}  // namespace orvello

// Game Boy-style short noise, form 12.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"
#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"

namespace orvello {

// Game Boy-style short noise, form 12: the 127-entry table of a 7-bit
// feedback register; otherwise as the long noise (whose divisor table and
// frame step it shares).
class MOscGbSNoise final : public MOscMod {
 public:
  static constexpr std::int64_t kTableSize = 127;
  // Phase = table position * 4096, period one unit short of the table.
  static constexpr std::int64_t kPeriod = 520191;  // 0x7EFFF
  static constexpr int kTapA = 6;
  static constexpr int kTapB = 5;

  static void Boot();
  static double TableEntry(std::int64_t index) {
    return MOscGbLNoise::EntryOf(table.data(), kTableSize, index);
  }

  MOscGbSNoise();
  MOscGbSNoise(const MOscGbSNoise&) = delete;
  MOscGbSNoise& operator=(const MOscGbSNoise&) = delete;

  // Base phase skip, then kept inside the table's period.
  void AddPhase(std::int64_t n) override;
  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  // The rate comes from the divisor index, not the note: stores f only.
  void SetFrequency(double f) override { SetFrequency1(f); }
  void SetNoteNo(std::int64_t n) override { SetNoiseFreq(n); }

  // Divisor index n, clamped to 0 .. 63.
  void SetNoiseFreq(std::int64_t n);

  std::int64_t sum = 0;
  std::int64_t skip = 0;

 private:
  static std::array<double, kTableSize> table;
  static std::array<std::int32_t, kTableSize + 1> prefix;
};

std::unique_ptr<MOscGbSNoise> NewMOscGbSNoise();

}  // namespace orvello

// Game Boy-style 4-bit wave memory, form 10.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// Game Boy-style 4-bit wave memory, form 10: 32 slots of 32 samples,
// read as a 32-entry table.
class MOscGbWave final : public MOscMod {
 public:
  static constexpr std::int64_t kSlots = 32;
  static constexpr std::int64_t kWaveLength = 32;
  static constexpr int kIndexShift = 25;     // 32 entries: index = phase >> 25
  static constexpr double kNibbleMid = 7.5;  // 0 -> -1.0, 15 -> +1.0
  static constexpr const char* kDefaultWave = "0123456789abcdeffedcba9876543210";

  struct Slot {
    bool defined = false;
    std::array<double, kWaveLength> samples{};
  };
  // A piece's wave memory of this form: slot 0 holds the built-in wave until
  // the piece defines it.
  class Memory {
   public:
    Memory();
    // Slot index (clamped to 0 .. 31) from the first 32 characters of text,
    // one hexadecimal nibble each ('0'-'9', 'a'-'f'; anything else, and
    // characters missing at the end, count as 0).
    void Define(std::int64_t index, const std::string& text);
    // Whether slot index holds a wave.
    bool Defined(std::int64_t index) const;
    // Sample i of slot index (slot 0 when the slot is empty).
    double WaveEntry(std::int64_t index, std::int64_t i) const;

    std::array<Slot, kSlots> slots{};
  };

  // A module playing the waves of memory, which must outlive it.
  explicit MOscGbWave(const Memory& memory);
  MOscGbWave(const MOscGbWave&) = delete;
  MOscGbWave& operator=(const MOscGbWave&) = delete;

  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override;
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override;
  // Slot n; above 31 becomes 31, an empty slot plays slot 0.
  void SetWaveNo(std::int64_t n) override;

  std::int64_t waveNo = 0;

 private:
  const double* wave() const {
    return memory->slots[static_cast<std::size_t>(waveNo)].samples.data();
  }

  const Memory* memory;
};

std::unique_ptr<MOscGbWave> NewMOscGbWave(const MOscGbWave::Memory& memory);

}  // namespace orvello

// User wave tables, form 13.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// User wave table, form 13: 32 slots of 1 .. 1024 8-bit samples that
// span one cycle whatever their number.
class MOscWave final : public MOscMod {
 public:
  static constexpr std::int64_t kSlots = 32;
  static constexpr std::int64_t kMaxSamples = 1024;
  static constexpr std::size_t kMaxTextLength = 2 * kMaxSamples;  // two digits a sample
  static constexpr double kByteMid = 127.5;                       // 0 -> -1.0, 255 -> +1.0
  static constexpr double kCycleUnits = MOscMod::kCycleReal;
  // A ramp from 0x00 up to 0xFF and back down.
  static constexpr const char* kDefaultWave =
      "00112233445566778899AABBCCDDEEFFFFEEDDCCBBAA99887766554433221100";

  struct Slot {
    bool defined = false;
    std::vector<double> samples;
    double divisor = kCycleUnits;  // phase units per sample
  };
  // A piece's wave tables of this form: slot 0 holds the built-in wave until
  // the piece defines it.
  class Memory {
   public:
    Memory();
    // Slot index (clamped to 0 .. 31) from at most the first 2048
    // characters of text, read as pairs of hexadecimal digits, high digit
    // first; other characters count as 0, a final unpaired character is
    // ignored, and a text without a complete pair gives one sample of 0.0.
    void Define(std::int64_t index, const std::string& text);
    bool Defined(std::int64_t index) const;
    // Number of samples of slot index (slot 0 when the slot is empty).
    std::int64_t WaveLength(std::int64_t index) const;
    double WaveEntry(std::int64_t index, std::int64_t i) const;

    std::array<Slot, kSlots> slots{};
  };

  // A module playing the tables of memory, which must outlive it.
  explicit MOscWave(const Memory& memory);
  MOscWave(const MOscWave&) = delete;
  MOscWave& operator=(const MOscWave&) = delete;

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
  template <int kSync>
  void run(double* out, bool* syncOut, const bool* syncIn, std::int64_t start, std::int64_t end);

  const Memory* memory;
};

std::unique_ptr<MOscWave> NewMOscWave(const MOscWave::Memory& memory);

}  // namespace orvello

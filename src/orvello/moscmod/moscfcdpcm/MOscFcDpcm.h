// Famicom-style delta-modulation sample player, form 9.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"
#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"

namespace orvello {

// Famicom-style delta-modulation sample player, form 9. Each sample bit
// moves a 7-bit delta counter up or down by 2. The base phase and freqShift
// count in units of which kStepUnits make one delta step.
class MOscFcDpcm final : public MOscMod {
 public:
  static constexpr std::int64_t kSlots = 16;
  static constexpr std::int64_t kWords = 1022;
  static constexpr std::int64_t kLastWord = kWords - 1;  // collects overflow; never played
  static constexpr std::int64_t kMaxBits = 32648;        // 128 * 255 + 8
  static constexpr std::int64_t kStepUnits = 4 * MUnits::kSampleRate;
  static constexpr std::int64_t kClock = 4 * MOscFcNoise::kCpuClock;
  static constexpr std::int64_t kRateCount = 16;
  static constexpr std::array<std::int64_t, kRateCount> kRates = {
      428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 85, 72, 54};
  static constexpr double kUnitsPerHz = 64.0;  // 16 delta steps per second per Hz
  static constexpr int kOffsetShift = 7;       // offset changes move the player 1/128 as far
  static constexpr std::int64_t kCounterMid = 64;
  static constexpr double kCounterScale = 0.015625;  // 1/64
  static constexpr std::int64_t kMaxCounter = 127;

  struct Slot {
    bool defined = false;
    std::vector<std::uint32_t> words;  // kWords once defined
    std::int64_t bitLength = 0;
    std::int64_t initial = 0;
    bool loop = false;
  };
  // A piece's samples of this form: slot 0 holds 8 zero bits, initial value
  // 127, no loop, until the piece defines it.
  class Memory {
   public:
    Memory();
    // Slot index from Base64 text: 6 bits a character (characters outside
    // the alphabet count as 0), bytes played in text order, each from its
    // least significant bit. The length becomes 128 * k + 8 bits, at most
    // 32648.
    void Define(std::int64_t index, std::int64_t initial, std::int64_t loop,
                const std::string& text);
    bool Defined(std::int64_t index) const;
    // The played length in bits, the words, initial value and loop flag of
    // a slot (index clamped; an empty slot reports slot 0).
    std::int64_t BitLength(std::int64_t index) const;
    std::uint32_t Word(std::int64_t index, std::int64_t word) const;
    std::int64_t Initial(std::int64_t index) const;
    bool Loop(std::int64_t index) const;

    std::array<Slot, kSlots> slots{};

   private:
    const Slot& slotOf(std::int64_t index) const;
  };

  // A module playing the samples of memory, which must outlive it.
  explicit MOscFcDpcm(const Memory& memory);
  MOscFcDpcm(const MOscFcDpcm&) = delete;
  MOscFcDpcm& operator=(const MOscFcDpcm&) = delete;

  double NextSample() override;
  // Only changes of the offset move the player, by 1/128 of their size.
  double NextSampleOfs(std::int64_t ofs) override;
  // Restarts the sample from its first bit and initial value.
  void ResetPhase() override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  // 16 * f delta steps per second.
  void SetFrequency(double f) override;
  void SetNoteNo(std::int64_t n) override { SetDpcmFreq(n); }
  // Slot n; above 15 becomes 15, an empty slot plays slot 0.
  void SetWaveNo(std::int64_t n) override;

  // Rate index n, clamped to 0 .. 15 (0 the slowest).
  void SetDpcmFreq(std::int64_t n);

  std::int64_t address = 0;
  std::int64_t bit = 0;
  std::int64_t wav = 0;
  std::int64_t length = 0;
  std::int64_t ofs = 0;
  std::int64_t waveNo = 0;

 private:
  // Moves the player to newPhase (a sample's worth of steps) and returns
  // the sample there.
  double stepTo(std::int64_t newPhase);

  const Memory* memory;
};

std::unique_ptr<MOscFcDpcm> NewMOscFcDpcm(const MOscFcDpcm::Memory& memory);

}  // namespace orvello

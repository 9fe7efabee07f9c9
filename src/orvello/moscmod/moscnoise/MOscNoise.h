// White noise, form 4.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// White noise, form 4: reads a shared table of 65536 random values at a rate
// of its own (table steps per frame, scaled by 2^30), not at the note
// frequency. The base phase is the table position 0 .. 65535. It also feeds
// the noise of the first pulse module of its oscillator set.
class MOscNoise final : public MOscMod {
 public:
  static constexpr std::int64_t kTableSize = 65536;
  static constexpr std::int64_t kPositionMask = kTableSize - 1;
  static constexpr int kStepBits = 30;  // counter counts 2^-30 of a table step
  static constexpr std::uint64_t kCounterMask = (std::uint64_t{1} << kStepBits) - 1;
  static constexpr int kOffsetShift = 14;             // NextSampleOfs shifts ofs left by this
  static constexpr double kStepScale = MOscMod::kCycleReal;

  static_assert(kTableSize == MRandom::kTableDoubles);

  // Fills the table with the first 65536 doubles of the program's random
  // source, once; every reader of the table calls it first. It is built when
  // a module first plays, not when one is made: every voice makes a noise
  // module, few pieces play one, and the table's draws are not those of the
  // run-time source, so building it late moves no other draw.
  static void Boot() {
    if (!built.load(std::memory_order_acquire)) build();
  }
  static double TableEntry(std::int64_t index) {
    Boot();
    return table[static_cast<std::size_t>(index & kPositionMask)];
  }

  MOscNoise();
  MOscNoise(const MOscNoise&) = delete;
  MOscNoise& operator=(const MOscNoise&) = delete;

  void AddPhase(std::int64_t n) override;
  double NextSample() override {
    Boot();
    return step();
  }
  double NextSampleOfs(std::int64_t ofs) override;
  void ResetPhase() override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  // The rate does not follow the note: stores the frequency only.
  void SetFrequency(double f) override { SetFrequency1(f); }

  // x table steps per frame (1.0: a new value every frame).
  void SetNoiseFreq(double x);
  // freqShift back to the stored rate (form 4 selected).
  void RestoreFreq() { freqShift = MNumeric::TruncSatPhase(noiseFreq); }
  // For LFO sets: note-ons no longer restart the table position.
  void DisableResetPhase() { resetPhase = false; }

  // One frame: the current entry, then the position advances. Not virtual,
  // so the pulse module can call it in its sample loop (after Boot).
  double step() {
    const double v = table[static_cast<std::size_t>(phase & kPositionMask)];
    advance();
    return v;
  }

  double noiseFreq = kStepScale;
  std::uint64_t counter = 0;
  bool resetPhase = true;

 private:
  void advance() {
    counter += static_cast<std::uint64_t>(freqShift);
    phase = (phase + static_cast<std::int64_t>(counter >> kStepBits)) & kPositionMask;
    counter &= kCounterMask;
  }

  static void build();

  static std::array<double, kTableSize> table;
  // Set once the table is built: the test on every read is a plain load.
  static std::atomic<bool> built;
};

std::unique_ptr<MOscNoise> NewMOscNoise();

}  // namespace orvello

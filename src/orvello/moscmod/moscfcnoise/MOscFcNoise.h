// Famicom-style noise, forms 7 and 8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// Famicom-style noise, forms 7 (long mode) and 8 (short mode): a 16-bit
// shift register clocked at a period chosen by a register index. The base
// phase and freqShift count clock time in 1/1024 cycles of a 1789773 Hz
// processor clock; one output frame is worth kFrameClock such units.
class MOscFcNoise final : public MOscMod {
 public:
  static constexpr int kPeriodShift = 10;  // period table unit = 1024 clock units
  static constexpr std::int64_t kCpuClock = 1789773;  // Hz, shared with the DPCM player
  static constexpr std::int64_t kClockUnits = kCpuClock << kPeriodShift;  // per second
  static constexpr std::int64_t kFrameClock = kClockUnits / MUnits::kSampleRate;  // 41558
  static constexpr double kClockUnitsPerSecond = static_cast<double>(kClockUnits);
  static constexpr std::int64_t kPeriodCount = 16;
  static constexpr std::array<std::int64_t, kPeriodCount> kPeriods = {
      4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
  // Distance of the second feedback tap.
  static constexpr std::int64_t kLongTap = 1;
  static constexpr std::int64_t kShortTap = 6;
  static constexpr std::int64_t kStartRegister = 0x8000;

  // The result of count register steps.
  struct Run {
    std::int64_t fcr;  // register after the last step
    double total;      // sum of the step outputs (+1.0 / -1.0 each)
    double last;       // output of the last step
  };
  // count steps (count >= 1) from register fcr with tap distance snz. The
  // register sequence is periodic, so long runs cost no more than short ones;
  // the result is the one stepping one by one gives.
  static Run Clock(std::int64_t fcr, std::int64_t snz, unsigned __int128 count);
  // One register step in place; returns its output.
  static double Step(std::int64_t& fcr, std::int64_t snz);

  MOscFcNoise();
  MOscFcNoise(const MOscFcNoise&) = delete;
  MOscFcNoise& operator=(const MOscFcNoise&) = delete;

  void AddPhase(std::int64_t n) override;
  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  // The register and phase run on across notes.
  void ResetPhase() override {}
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  // Clocks the register f times per second. A rate of 0 or below (or one
  // too fast to give a positive period) stops the register.
  void SetFrequency(double f) override;
  void SetNoteNo(std::int64_t n) override { SetNoiseFreq(n); }

  // Period index n, clamped to 0 .. 15.
  void SetNoiseFreq(std::int64_t n);
  void SetLongMode() { snz = kLongTap; }
  void SetShortMode() { snz = kShortTap; }

  // One register step of this module.
  double value() { return Step(fcr, snz); }

  std::int64_t fcr = 0;
  std::int64_t snz = kLongTap;
  double val = -1.0;

 private:
  // One frame's clocking with rem clock units to spend (may be far outside
  // the 64-bit range of a frame when an offset is added).
  void advance(__int128 rem);
};

std::unique_ptr<MOscFcNoise> NewMOscFcNoise();

}  // namespace orvello

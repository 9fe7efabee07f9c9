// Pulse of variable width, forms 3 and 5.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/mnumeric/MNumeric.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"

namespace orvello {

class MOscNoise;

// Pulse of variable width, forms 3 and 5: +1 while the phase is below pwm,
// else -1, or, with mixing on, the next sample of the white-noise source.
class MOscPulse final : public MOscMod {
 public:
  static constexpr double kWidthScale = MOscMod::kCycleReal;  // width 1.0 = whole cycle

  MOscPulse();
  MOscPulse(const MOscPulse&) = delete;
  MOscPulse& operator=(const MOscPulse&) = delete;

  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override;
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override;

  // w: the fraction of the cycle that is high (0.5 = square).
  void SetPWM(double w) { pwm = MNumeric::TruncSatPhase(w * kWidthScale); }
  void SetMIX(bool on) { mix = on; }
  // The white-noise module that fills the low half when mixing; may be null
  // (then the low half stays -1.0).
  void SetNoise(MOscNoise* noise) { modNoise = noise; }

  std::int64_t pwm = 0;
  bool mix = false;
  MOscNoise* modNoise = nullptr;  // not owned: a module of the same set

 private:
  enum class Sync { kNone, kIn, kOut };
  template <Sync kSync, bool kMix>
  void run(double* out, bool* syncOut, const bool* syncIn, std::int64_t start, std::int64_t end);
  template <Sync kSync>
  void runChoosingMix(double* out, bool* syncOut, const bool* syncIn, std::int64_t start,
                      std::int64_t end);
};

std::unique_ptr<MOscPulse> NewMOscPulse();

}  // namespace orvello

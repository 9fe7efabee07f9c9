// The per-voice resonant filter.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/menvelope/MEnvelope.h"

namespace orvello {

// Per-voice resonant filter: two-pole low/high-pass and a four-stage ladder
// low/high-pass with soft clipping. The cut-off is an index into the note
// frequency table relative to the playing note, swept by envelope 2.
class MFilter {
 public:
  // Switch values; anything else is off.
  static constexpr std::int64_t kOff = 0;
  static constexpr std::int64_t kLowPass2Pole = 1;
  static constexpr std::int64_t kLowPassLadder = 2;
  static constexpr std::int64_t kHighPass2Pole = -1;
  static constexpr std::int64_t kHighPassLadder = -2;

  void Reset();
  void SetSwitch(std::int64_t s);
  bool CheckToSilence() const;

  // Filters samples[start, end) in place with the filter sw selects.
  // envelope: the voice's envelope 2; frq: cut-off index (cents, 6900 = the
  // note itself); amt: envelope amount in index steps at level 1; res: 0..1;
  // key: frequency in Hz of the playing note.
  void Run(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
           std::int64_t frq, double amt, double res, double key);
  void Lpf1(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
            std::int64_t frq, double amt, double res, double key);
  void Lpf2(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
            std::int64_t frq, double amt, double res, double key);
  void Hpf1(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
            std::int64_t frq, double amt, double res, double key);
  void Hpf2(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
            std::int64_t frq, double amt, double res, double key);

  double t1 = 0.0;  // ladder: third stage's previous output
  double t2 = 0.0;  // ladder: second stage's previous output
  double b0 = 0.0;  // two-pole: first state; ladder: previous input after feedback
  double b1 = 0.0;  // two-pole: low-pass output; ladder: stage 1
  double b2 = 0.0;  // ladder: stage 2
  double b3 = 0.0;  // ladder: stage 3
  double b4 = 0.0;  // ladder: stage 4 (clipped)
  std::int64_t sw = kOff;

 private:
  void twoPole(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
               std::int64_t frq, double amt, double res, double key, bool highPass);
  template <bool HighPass>
  void ladder(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
              std::int64_t frq, double amt, double res, double key);
};

std::unique_ptr<MFilter> NewMFilter();

}  // namespace orvello

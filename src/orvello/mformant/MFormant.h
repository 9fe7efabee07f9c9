// The per-voice vowel filter.
#pragma once

#include <cstdint>
#include <memory>

namespace orvello {

// Per-voice vowel filter: a fixed tenth-order recursive filter per vowel
// (0 a, 1 e, 2 i, 3 o, 4 u) that feeds back only its own outputs.
class MFormant {
 public:
  static constexpr std::int64_t kVowels = 5;

  void SetVowel(std::int64_t v);
  void Disable();
  void Reset();
  bool CheckToSilence() const;
  // Filters samples[start, end) in place; does nothing while disabled.
  void Run(double* samples, std::int64_t start, std::int64_t end);

  // The last ten outputs, m0 the most recent.
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0;
  double m5 = 0.0, m6 = 0.0, m7 = 0.0, m8 = 0.0, m9 = 0.0;
  std::int64_t vowel = 0;
  bool power = false;
};

std::unique_ptr<MFormant> NewMFormant();

}  // namespace orvello

// The operations of every oscillator module.
#pragma once

#include <cstdint>

namespace orvello {

// The operations of every oscillator module. Phases count 2^30 units per
// cycle; sample arrays are mono, indexed by frame, ranges are [start, end).
class IOscMod {
 public:
  virtual ~IOscMod() = default;

  virtual void AddPhase(std::int64_t n) = 0;
  virtual double Frequency() const = 0;
  virtual double NextSample() = 0;
  virtual double NextSampleOfs(std::int64_t ofs) = 0;
  virtual void ResetPhase() = 0;
  virtual void Samples(double* out, std::int64_t start, std::int64_t end) = 0;
  virtual void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                 std::int64_t end) = 0;
  virtual void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start,
                                  std::int64_t end) = 0;
  virtual void SetFrequency(double f) = 0;
  virtual void SetNoteNo(std::int64_t n) = 0;
  virtual void SetWaveNo(std::int64_t n) = 0;
};

}  // namespace orvello

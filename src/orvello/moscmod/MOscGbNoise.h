// The Game Boy-style noises' common part: a feedback-register table read at a divisor rate.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// What both Game Boy-style noises share: the divisor table, building a
// table of a feedback register, and the frame step that averages the
// entries skipped within a frame into the next frame's sample.
class MOscGbNoiseSteps {
 public:
  static constexpr int kFractionBits = 12;
  static constexpr std::int64_t kEntryUnits = std::int64_t{1} << kFractionBits;
  static constexpr std::int64_t kDivisorCount = 64;
  // Clock divisors shared with the short noise; from entry 8 on each is
  // twice the one four places before.
  static constexpr std::array<std::int64_t, kDivisorCount> kDivisors = {
      2,      4,      8,      12,     16,     20,     24,     28,     32,    40,    48,
      56,     64,     80,     96,     112,    128,    160,    192,    224,   256,   320,
      384,    448,    512,    640,    768,    896,    1024,   1280,   1536,  1792,  2048,
      2560,   3072,   3584,   4096,   5120,   6144,   7168,   8192,   10240, 12288, 14336,
      16384,  20480,  24576,  28672,  32768,  40960,  49152,  57344,  65536, 81920, 98304,
      114688, 131072, 163840, 196608, 229376, 262144, 327680, 393216, 458752};
  static constexpr std::int64_t kShiftNumerator = MOscMod::kCycle;
  static constexpr std::int64_t kDivisorScale = 11025;

  // freqShift for divisor index n (clamped to 0 .. 63).
  static std::int64_t ShiftForDivisor(std::int64_t n);
  // Fills table (size entries) with the running parity of a feedback
  // register with taps a and b, as +1.0 / -1.0.
  static void BuildTable(double* table, std::int64_t size, int tapA, int tapB);
  // x mod period, in 0 .. period - 1 also for negative x.
  static std::int64_t Wrap(std::int64_t x, std::int64_t period) {
    const std::int64_t r = x % period;
    return r < 0 ? r + period : r;
  }
  // Running sums of a +1 / -1 table: prefix[i] = table[0] + ... + table[i - 1].
  static void BuildPrefix(const double* table, std::int64_t size, std::int32_t* prefix);
  // Advances phase by n whole entries (n >= 0) and returns the sum of the
  // entries read after each step, as the frame's loop of n steps of
  // kEntryUnits reads them, in constant time. Because the period is one unit
  // short of the table, each lap through the table starts one unit later:
  // position i * kEntryUnits + f is step f * size + i of a single orbit over
  // the whole period, so the entries of any run of steps are whole laps plus
  // two pieces of the running sums.
  static std::int64_t SkipEntries(const std::int32_t* prefix, std::int64_t period,
                                  std::int64_t& phase, std::int64_t n) {
    const std::int64_t size = (period + 1) >> kFractionBits;
    const std::int64_t total = prefix[size];
    const std::int64_t orbitSum = (kEntryUnits - 1) * total + prefix[size - 1];
    // Sum of the entries at orbit steps 0 .. x - 1.
    const auto upTo = [&](std::int64_t x) {
      const std::int64_t r = x % period;
      return x / period * orbitSum + r / size * total + prefix[r % size];
    };
    const std::int64_t step = (phase & (kEntryUnits - 1)) * size + (phase >> kFractionBits);
    const std::int64_t sum = upTo(step + n + 1) - upTo(step + 1);
    const std::int64_t end = (step + n) % period;
    phase = (end % size) * kEntryUnits + end / size;
    return sum;
  }
  // One frame of a Game Boy noise: the sample (averaged with the values the
  // previous advance skipped), then the advance by freqShift: whole entries
  // while more than one remains, each read into the next average, then the
  // rest.
  static double Frame(const double* table, const std::int32_t* prefix, std::int64_t period,
                      std::int64_t freqShift, std::int64_t& phase, std::int64_t& sum,
                      std::int64_t& skip) {
    double v = table[phase >> kFractionBits];
    if (skip > 0) v = (v + static_cast<double>(sum)) / static_cast<double>(skip + 1);
    sum = 0;
    skip = 0;
    std::int64_t s = freqShift;
    if (s > kEntryUnits) {
      skip = (s - 1) >> kFractionBits;
      sum = SkipEntries(prefix, period, phase, skip);
      s = s - skip * kEntryUnits;
    }
    phase = Wrap(phase + s, period);
    return v;
  }
  static double FrameOfs(const double* table, std::int64_t period, std::int64_t freqShift,
                         std::int64_t& phase, std::int64_t ofs) {
    // ofs is reduced first so that the sum cannot overflow.
    const double v = table[Wrap(phase + Wrap(ofs, period), period) >> kFractionBits];
    phase = Wrap(phase + freqShift, period);
    return v;
  }
  // Entry index of a table of size entries, clamped into it.
  static double EntryOf(const double* table, std::int64_t size, std::int64_t index) {
    return table[index < 0 ? 0 : (index >= size ? size - 1 : index)];
  }
  // The module steps over a noise's own table and period; Noise is the
  // module (it has the phase state, sum and skip).
  template <class Noise>
  static void AddPhaseOf(Noise& m, std::int64_t n, std::int64_t period) {
    m.MOscMod::AddPhase(n);
    m.phase = Wrap(m.phase, period);
  }
  template <class Noise>
  static double NextSampleOf(Noise& m, const double* table, const std::int32_t* prefix,
                             std::int64_t period) {
    m.phase = Wrap(m.phase, period);
    return Frame(table, prefix, period, m.freqShift, m.phase, m.sum, m.skip);
  }
  template <class Noise>
  static void SamplesOf(Noise& m, const double* table, const std::int32_t* prefix,
                        std::int64_t period, double* out, std::int64_t start, std::int64_t end) {
    const std::int64_t fs = m.freqShift;
    std::int64_t ph = Wrap(m.phase, period);
    std::int64_t s = m.sum;
    std::int64_t k = m.skip;
    for (std::int64_t i = start; i < end; ++i) out[i] = Frame(table, prefix, period, fs, ph, s, k);
    m.phase = ph;
    m.sum = s;
    m.skip = k;
  }
};

// A Game Boy-style noise over a table of kSize entries of a feedback
// register with taps kTapAN and kTapBN (shared by every module of its kind),
// read at a rate set by a divisor index. The period is one phase unit short
// of the table, so the last entry is held one unit less than the others.
template <std::int64_t kSize, int kTapAN, int kTapBN>
class MOscGbNoise : public MOscMod, public MOscGbNoiseSteps {
 public:
  static constexpr std::int64_t kTableSize = kSize;
  // Phase = table position * 4096; the period is one unit short of the table.
  static constexpr std::int64_t kPeriod = kTableSize * kEntryUnits - 1;
  static constexpr int kTapA = kTapAN;
  static constexpr int kTapB = kTapBN;

  // Builds the table and its sums once; every reader calls it first. They
  // are built when a module first plays, not when one is made: every voice
  // makes both noises, few pieces play one.
  static void Boot() {
    if (built.load(std::memory_order_acquire)) return;
    static std::once_flag once;
    std::call_once(once, [] {
      BuildTable(table.data(), kTableSize, kTapA, kTapB);
      BuildPrefix(table.data(), kTableSize, prefix.data());
      built.store(true, std::memory_order_release);
    });
  }
  static double TableEntry(std::int64_t index) {
    Boot();
    return EntryOf(table.data(), kTableSize, index);
  }

  // Base phase skip, then kept inside the table's period.
  void AddPhase(std::int64_t n) override { AddPhaseOf(*this, n, kPeriod); }
  double NextSample() override {
    Boot();
    return NextSampleOf(*this, table.data(), prefix.data(), kPeriod);
  }
  double NextSampleOfs(std::int64_t ofs) override {
    Boot();
    return FrameOfs(table.data(), kPeriod, freqShift, phase, ofs);
  }
  void Samples(double* out, std::int64_t start, std::int64_t end) override {
    Boot();
    SamplesOf(*this, table.data(), prefix.data(), kPeriod, out, start, end);
  }
  // The rate comes from the divisor index, not the note: stores f only.
  void SetFrequency(double f) override { SetFrequency1(f); }
  void SetNoteNo(std::int64_t n) override { SetNoiseFreq(n); }

  // Divisor index n, clamped to 0 .. 63.
  void SetNoiseFreq(std::int64_t n) { freqShift = ShiftForDivisor(n); }

  std::int64_t sum = 0;
  std::int64_t skip = 0;

 protected:
  MOscGbNoise() = default;

 private:
  static inline std::array<double, kTableSize> table{};
  static inline std::array<std::int32_t, kTableSize + 1> prefix{};
  // Set once the tables are built: the test on every read is a plain load.
  static inline std::atomic<bool> built{false};
};

}  // namespace orvello

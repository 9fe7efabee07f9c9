// The common base of the oscillator modules: phase state and default operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvello/moscmod/IOscMod.h"

namespace orvello {

// The common base of every oscillator module: the phase state and the
// default of each operation, so that a module states only what differs. One
// cycle is 2^30 phase units; the phase advances by freqShift per frame.
class MOscMod : public IOscMod {
 public:
  static constexpr std::int64_t kCycle = std::int64_t{1} << 30;
  static constexpr std::int64_t kPhaseMask = kCycle - 1;
  static constexpr double kCycleReal = static_cast<double>(kCycle);
  // 2^30 / 44100 = 24347.887 with the fraction dropped (pitches come out a
  // hair flat; the constant must stay as it is).
  static constexpr double kShiftPerHz = 24347.0;
  static constexpr double kDefaultFrequency = 440.0;

  MOscMod(const MOscMod&) = delete;
  MOscMod& operator=(const MOscMod&) = delete;

  // Defaults: a silent module at 440 Hz whose phase steps by freqShift.
  void AddPhase(std::int64_t n) override;
  double Frequency() const override { return frequency; }
  double NextSample() override { return 0.0; }
  double NextSampleOfs(std::int64_t /*ofs*/) override { return 0.0; }
  void ResetPhase() override { phase = 0; }
  // Neither reads nor writes sync: plain Samples.
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override;
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override;
  void SetFrequency(double f) override;
  void SetNoteNo(std::int64_t /*n*/) override {}
  void SetWaveNo(std::int64_t /*n*/) override {}

  // Stores the frequency only, for modules whose rate does not follow the note.
  void SetFrequency1(double f) { frequency = f; }

  std::int64_t FreqShift() const { return freqShift; }
  void SetFreqShift(std::int64_t n) { freqShift = n; }
  std::int64_t Phase() const { return phase; }
  void SetPhase(std::int64_t n) { phase = n; }

  // (phase + ofs) AND 0x3FFFFFFF for any ofs, without signed overflow.
  static std::int64_t OffsetPhase(std::int64_t phase, std::int64_t ofs) {
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(phase) + static_cast<std::uint64_t>(ofs)) &
        static_cast<std::uint64_t>(kPhaseMask));
  }

  // Digit of a wave-memory definition text: lower-case hexadecimal only;
  // any other character, upper case included, is 0.
  static std::int64_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  }
  // Slot choice of the wave-memory modules over their slots (each with a
  // defined flag): above the last slot is the last; a negative number or an
  // empty slot plays slot 0.
  template <class Slots>
  static std::int64_t WaveSlot(const Slots& slots, std::int64_t n) {
    const std::int64_t last = static_cast<std::int64_t>(slots.size()) - 1;
    if (n > last) n = last;
    if (n < 0 || !slots[static_cast<std::size_t>(n)].defined) n = 0;
    return n;
  }

  // Entry index of variant w of a table module's tables, both clamped into range.
  template <class Tables>
  static double TableEntryOf(const Tables& tables, std::int64_t w, std::int64_t index) {
    const std::int64_t waves = static_cast<std::int64_t>(tables.size());
    const std::int64_t size = static_cast<std::int64_t>(tables[0].size());
    w = w < 0 ? 0 : (w >= waves ? waves - 1 : w);
    index = index < 0 ? 0 : (index >= size ? size - 1 : index);
    return tables[static_cast<std::size_t>(w)][static_cast<std::size_t>(index)];
  }

  // Table step of the modules that read a table of 2^(30 - kShift) entries
  // with index phase >> kShift. The loops keep the state in locals.
  template <int kShift>
  void TableSamples(const double* table, double* out, std::int64_t start, std::int64_t end) {
    std::int64_t ph = phase;
    const std::int64_t fs = freqShift;
    for (std::int64_t i = start; i < end; ++i) {
      out[i] = table[ph >> kShift];
      ph = (ph + fs) & kPhaseMask;
    }
    phase = ph;
  }
  template <int kShift>
  void TableSamplesSyncIn(const double* table, double* out, const bool* sync, std::int64_t start,
                          std::int64_t end) {
    std::int64_t ph = phase;
    const std::int64_t fs = freqShift;
    for (std::int64_t i = start; i < end; ++i) {
      if (sync[i]) ph = 0;
      out[i] = table[ph >> kShift];
      ph = (ph + fs) & kPhaseMask;
    }
    phase = ph;
  }
  template <int kShift>
  void TableSamplesSyncOut(const double* table, double* out, bool* sync, std::int64_t start,
                           std::int64_t end) {
    std::int64_t ph = phase;
    const std::int64_t fs = freqShift;
    for (std::int64_t i = start; i < end; ++i) {
      out[i] = table[ph >> kShift];
      ph += fs;
      sync[i] = ph > kPhaseMask;  // reaching 2^30 exactly starts a new cycle
      ph &= kPhaseMask;
    }
    phase = ph;
  }
  template <int kShift>
  double TableNextSample(const double* table) {
    const double v = table[phase >> kShift];
    phase = (phase + freqShift) & kPhaseMask;
    return v;
  }
  template <int kShift>
  double TableNextSampleOfs(const double* table, std::int64_t ofs) {
    const double v = table[OffsetPhase(phase, ofs) >> kShift];
    phase = (phase + freqShift) & kPhaseMask;
    return v;
  }

  double frequency = kDefaultFrequency;
  std::int64_t freqShift = 0;
  std::int64_t phase = 0;

 protected:
  // Frequency 440 Hz, phase 0.
  MOscMod();
};

}  // namespace orvello

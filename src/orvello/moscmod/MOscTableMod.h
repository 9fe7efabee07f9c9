// The table modules' common part: one of kWaves shared tables read at phase >> kShift.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "orvello/moscmod/MOscMod.h"

namespace orvello {

// A module that plays one of kWaves tables of 2^(30 - kShift) entries, shared
// by every module of its kind. Module (the derived class) states only its
// static Boot(), which fills table once; a wave number is clamped into the
// variants, a negative one selecting variant 0. The tables are built when a
// module first plays, not when one is made: every voice makes every module,
// and most pieces play few of them (the tables draw nothing from the random
// source, so the order of its draws stays).
template <class Module, std::int64_t kWavesN, int kShift>
class MOscTableMod : public MOscMod {
 public:
  static constexpr std::int64_t kWaves = kWavesN;
  static constexpr int kIndexShift = kShift;  // index = phase >> kIndexShift
  static constexpr std::int64_t kTableSize = kCycle >> kShift;

  // Entry index of wave variant w (both clamped), for inspection.
  static double TableEntry(std::int64_t w, std::int64_t index) {
    Module::Boot();  // readable before any module is made
    return TableEntryOf(table, w, index);
  }

  double NextSample() override { return TableNextSample<kShift>(wave()); }
  double NextSampleOfs(std::int64_t ofs) override {
    return TableNextSampleOfs<kShift>(wave(), ofs);
  }
  void Samples(double* out, std::int64_t start, std::int64_t end) override {
    TableSamples<kShift>(wave(), out, start, end);
  }
  void SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                         std::int64_t end) override {
    TableSamplesSyncIn<kShift>(wave(), out, sync, start, end);
  }
  void SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) override {
    TableSamplesSyncOut<kShift>(wave(), out, sync, start, end);
  }
  void SetWaveNo(std::int64_t n) override { waveNo = n < 0 ? 0 : (n >= kWaves ? kWaves - 1 : n); }

  std::int64_t waveNo = 0;

 protected:
  MOscTableMod() = default;

  static inline std::array<std::array<double, kTableSize>, kWaves> table{};

 private:
  const double* wave() const {
    if (!booted.load(std::memory_order_acquire)) {
      Module::Boot();
      booted.store(true, std::memory_order_release);
    }
    return table[static_cast<std::size_t>(waveNo)].data();
  }

  // Set once Boot has run: the test on every read is a plain load.
  static inline std::atomic<bool> booted{false};
};

}  // namespace orvello

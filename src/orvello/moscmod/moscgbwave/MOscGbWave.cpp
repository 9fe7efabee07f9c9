// Game Boy-style 4-bit wave memory: its slots and playback.
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"

#include <mutex>

namespace orvello {

namespace {

// Keeps one bank of wave slots shared by all modules and plays the chosen slot as a phase-indexed
// table. Text becomes samples in define, and the playback methods hand the slot picked by
// SetWaveNo to the table readers of MOscMod. Boot must fill slot 0 before any lookup, because
// empty slots fall back to it.
std::int64_t clampSlot(std::int64_t index) {
  return index < 0 ? 0 : (index >= MOscGbWave::kSlots ? MOscGbWave::kSlots - 1 : index);
}

}  // namespace

std::array<MOscGbWave::Slot, MOscGbWave::kSlots> MOscGbWave::slots{};

void MOscGbWave::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] { define(0, kDefaultWave); });
}

void MOscGbWave::SetWave(std::int64_t index, const std::string& text) {
  Boot();  // slot 0 first, so that a definition is never overwritten by it
  define(index, text);
}

// Must not call Boot: Boot runs this inside call_once, and re-entering that would deadlock.
// Redefining a slot changes it in place for modules already playing it.
void MOscGbWave::define(std::int64_t index, const std::string& text) {
  Slot& slot = slots[static_cast<std::size_t>(clampSlot(index))];
  for (std::size_t i = 0; i < kWaveLength; ++i) {
    const std::int64_t v = i < text.size() ? MOscMod::HexDigit(text[i]) : 0;
    // No digit gives silence: '7' is -0.067 and '8' is +0.067, while a missing character gives
    // -1.0.
    slot.samples[i] = (static_cast<double>(v) - kNibbleMid) / kNibbleMid;
  }
  slot.defined = true;
}

bool MOscGbWave::Defined(std::int64_t index) {
  Boot();
  return slots[static_cast<std::size_t>(clampSlot(index))].defined;
}

double MOscGbWave::WaveEntry(std::int64_t index, std::int64_t i) {
  Boot();
  index = clampSlot(index);
  // Tested after clamping, so index 40 reads slot 31, or slot 0 if 31 is empty.
  if (!slots[static_cast<std::size_t>(index)].defined) index = 0;
  i = i < 0 ? 0 : (i >= kWaveLength ? kWaveLength - 1 : i);
  return slots[static_cast<std::size_t>(index)].samples[static_cast<std::size_t>(i)];
}

MOscGbWave::MOscGbWave() {
  Boot();
  SetWaveNo(0);
}

double MOscGbWave::NextSample() {
  return TableNextSample<kIndexShift>(wave());
}

double MOscGbWave::NextSampleOfs(std::int64_t ofs) {
  return TableNextSampleOfs<kIndexShift>(wave(), ofs);
}

void MOscGbWave::Samples(double* out, std::int64_t start, std::int64_t end) {
  TableSamples<kIndexShift>(wave(), out, start, end);
}

void MOscGbWave::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                   std::int64_t end) {
  TableSamplesSyncIn<kIndexShift>(wave(), out, sync, start, end);
}

void MOscGbWave::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  TableSamplesSyncOut<kIndexShift>(wave(), out, sync, start, end);
}

// The fallback is settled here, as wave() does not test defined; a slot filled later needs another
// call.
void MOscGbWave::SetWaveNo(std::int64_t n) {
  waveNo = MOscMod::WaveSlot(slots, n);
}

std::unique_ptr<MOscGbWave> NewMOscGbWave() {
  return std::make_unique<MOscGbWave>();
}

}  // namespace orvello

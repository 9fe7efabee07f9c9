// Game Boy-style 4-bit wave memory: its slots and playback.
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"

namespace orvello {

namespace {

// Out-of-range indexes land on the nearest end slot: -3 gives 0 and 40 gives 31.
std::int64_t clampSlot(std::int64_t index) {
  return index < 0 ? 0 : (index >= MOscGbWave::kSlots ? MOscGbWave::kSlots - 1 : index);
}

}  // namespace

MOscGbWave::Memory::Memory() { Define(0, kDefaultWave); }

void MOscGbWave::Memory::Define(std::int64_t index, const std::string& text) {
  Slot& slot = slots[static_cast<std::size_t>(clampSlot(index))];
  for (std::size_t i = 0; i < kWaveLength; ++i) {
    const std::int64_t v = i < text.size() ? MOscMod::HexDigit(text[i]) : 0;
    // Maps 0 .. 15 evenly onto -1 .. +1: 'c' is 12, so (12 - 7.5) / 7.5 = 0.6. A missing character
    // gives -1.0, not silence.
    slot.samples[i] = (static_cast<double>(v) - kNibbleMid) / kNibbleMid;
  }
  // Set even for empty text: the slot then holds a constant -1.0 and no longer falls back to slot
  // 0.
  slot.defined = true;
}

bool MOscGbWave::Memory::Defined(std::int64_t index) const {
  return slots[static_cast<std::size_t>(clampSlot(index))].defined;
}

double MOscGbWave::Memory::WaveEntry(std::int64_t index, std::int64_t i) const {
  index = MOscMod::WaveSlot(slots, index);
  // Clamped, not wrapped: i = 32 reads sample 31.
  i = i < 0 ? 0 : (i >= kWaveLength ? kWaveLength - 1 : i);
  return slots[static_cast<std::size_t>(index)].samples[static_cast<std::size_t>(i)];
}

MOscGbWave::MOscGbWave(const Memory& m) : memory(&m) { SetWaveNo(0); }

double MOscGbWave::NextSample() {
  // The samples are looked up on each call, so redefining the playing slot changes the sound from
  // the next call.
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

void MOscGbWave::SetWaveNo(std::int64_t n) {
  // The fallback is settled here: if an empty slot is defined later, slot 0 keeps playing until
  // the next selection.
  waveNo = MOscMod::WaveSlot(memory->slots, n);
}

std::unique_ptr<MOscGbWave> NewMOscGbWave(const MOscGbWave::Memory& memory) {
  return std::make_unique<MOscGbWave>(memory);
}

}  // namespace orvello

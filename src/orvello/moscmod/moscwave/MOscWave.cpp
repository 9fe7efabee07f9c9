// User wave tables: their slots and playback.
#include "orvello/moscmod/moscwave/MOscWave.h"

#include <utility>

namespace orvello {

namespace {

// Turns hexadecimal text into tables of samples between -1 and +1 and plays each table as one
// cycle. Define fills a slot with its samples and with the divisor that turns a phase into a
// sample index. SetWaveNo settles which slot a module reads; the sample methods then look up the
// current phase, advance it by freqShift and mask it, which keeps the index inside the table.
constexpr int kNoSync = 0;
constexpr int kSyncIn = 1;
constexpr int kSyncOut = 2;

std::int64_t clampSlot(std::int64_t index) {
  return index < 0 ? 0 : (index >= MOscWave::kSlots ? MOscWave::kSlots - 1 : index);
}

// The built-in wave is written in upper case and read with A to F as digits.
std::string lowerHex(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Slot 0 is filled before a module can read it, because empty slots fall back to it.
MOscWave::Memory::Memory() { Define(0, lowerHex(kDefaultWave)); }

void MOscWave::Memory::Define(std::int64_t index, const std::string& text) {
  const std::size_t used = text.size() < kMaxTextLength ? text.size() : kMaxTextLength;
  std::vector<double> samples;
  samples.reserve(used / 2);
  for (std::size_t i = 0; i + 1 < used; i += 2) {
    const std::int64_t v = MOscMod::HexDigit(text[i]) * 16 + MOscMod::HexDigit(text[i + 1]);
    // No byte gives exactly 0: 0x7F becomes about -0.004 and 0x80 about +0.004.
    samples.push_back((static_cast<double>(v) - kByteMid) / kByteMid);
  }
  if (samples.empty()) samples.push_back(0.0);
  Slot& slot = slots[static_cast<std::size_t>(clampSlot(index))];
  // The size has to be read before the move below empties samples. 32 samples give 2^30 / 32 =
  // 2^25 phase units each, so phase 2^29 reads sample 16.
  slot.divisor = kCycleUnits / static_cast<double>(samples.size());
  slot.samples = std::move(samples);
  slot.defined = true;
}

// Clamps the index but does not fall back to slot 0, so an empty slot is reported as such.
bool MOscWave::Memory::Defined(std::int64_t index) const {
  return slots[static_cast<std::size_t>(clampSlot(index))].defined;
}

std::int64_t MOscWave::Memory::WaveLength(std::int64_t index) const {
  index = MOscMod::WaveSlot(slots, index);
  return static_cast<std::int64_t>(slots[static_cast<std::size_t>(index)].samples.size());
}

double MOscWave::Memory::WaveEntry(std::int64_t index, std::int64_t i) const {
  index = MOscMod::WaveSlot(slots, index);
  const std::vector<double>& s = slots[static_cast<std::size_t>(index)].samples;
  const std::int64_t n = static_cast<std::int64_t>(s.size());
  i = i < 0 ? 0 : (i >= n ? n - 1 : i);
  return s[static_cast<std::size_t>(i)];
}

MOscWave::MOscWave(const Memory& m) : memory(&m) { SetWaveNo(0); }

template <int kSync>
void MOscWave::run(double* out, bool* syncOut, const bool* syncIn, std::int64_t start,
                   std::int64_t end) {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  const double* t = slot.samples.data();
  const double divisor = slot.divisor;
  std::int64_t ph = phase;
  const std::int64_t fs = freqShift;
  for (std::int64_t i = start; i < end; ++i) {
    if constexpr (kSync == kSyncIn) {
      if (syncIn[i]) ph = 0;
    }
    out[i] = t[static_cast<std::size_t>(static_cast<double>(ph) / divisor)];
    ph += fs;
    // Tested before the mask drops the overflow: phase 1073741000 plus 1000 is 1073742000, above
    // 2^30 - 1, so the flag is set and the phase goes on at 176.
    if constexpr (kSync == kSyncOut) syncOut[i] = ph > MOscMod::kPhaseMask;
    ph &= MOscMod::kPhaseMask;
  }
  phase = ph;
}

double MOscWave::NextSample() {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  const double v =
      slot.samples[static_cast<std::size_t>(static_cast<double>(phase) / slot.divisor)];
  phase = (phase + freqShift) & MOscMod::kPhaseMask;
  return v;
}

double MOscWave::NextSampleOfs(std::int64_t ofs) {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  // The offset moves this lookup only; the stored phase still advances by freqShift alone.
  const double at = static_cast<double>(MOscMod::OffsetPhase(phase, ofs));
  const double v = slot.samples[static_cast<std::size_t>(at / slot.divisor)];
  phase = (phase + freqShift) & MOscMod::kPhaseMask;
  return v;
}

void MOscWave::Samples(double* out, std::int64_t start, std::int64_t end) {
  run<kNoSync>(out, nullptr, nullptr, start, end);
}

void MOscWave::SamplesWithSyncIn(double* out, const bool* sync, std::int64_t start,
                                 std::int64_t end) {
  run<kSyncIn>(out, nullptr, sync, start, end);
}

void MOscWave::SamplesWithSyncOut(double* out, bool* sync, std::int64_t start, std::int64_t end) {
  run<kSyncOut>(out, sync, nullptr, start, end);
}

// An empty slot is resolved here, once: defining it later is not heard until SetWaveNo is called
// again.
void MOscWave::SetWaveNo(std::int64_t n) {
  waveNo = MOscMod::WaveSlot(memory->slots, n);
}

std::unique_ptr<MOscWave> NewMOscWave(const MOscWave::Memory& memory) {
  return std::make_unique<MOscWave>(memory);
}

}  // namespace orvello

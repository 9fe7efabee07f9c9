// Famicom-style delta-modulation sample player: its slots and playback.
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"

#include "orvello/mnumeric/MNumeric.h"

namespace orvello {

namespace {

constexpr int kDigitBits = 6;
constexpr int kByteBits = 8;
constexpr int kBytesPerWord = 4;
constexpr std::int64_t kLastBit = 31;
constexpr std::int64_t kBlockBits = 128;  // played lengths are 128 * k + 8
constexpr std::int64_t kMinBits = 8;
constexpr std::int64_t kCounterStep = 2;

std::int64_t clamp(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Standard Base64 alphabet; any other character (the '=' sign included) is 0.
std::uint32_t base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// The playing position and delta counter, copied into locals for a block.
struct Player {
  std::int64_t phase;
  std::int64_t address;
  std::int64_t bit;
  std::int64_t wav;
  std::int64_t length;

  // Delta steps for the phase already advanced by this frame's amount.
  void steps(const std::uint32_t* words, std::int64_t slotLength, bool loop) {
    while (phase >= MOscFcDpcm::kStepUnits) {
      phase -= MOscFcDpcm::kStepUnits;
      if (length <= 0) continue;
      if (((words[address] >> bit) & 1) != 0) {
        if (wav < MOscFcDpcm::kMaxCounter - 1) wav += kCounterStep;
      } else if (wav > 1) {
        wav -= kCounterStep;
      }
      if (++bit > kLastBit) {
        bit = 0;
        ++address;
      }
      if (--length == 0 && loop) {
        address = 0;
        bit = 0;
        length = slotLength;
      }
    }
  }
  double sample() const {
    return static_cast<double>(wav - MOscFcDpcm::kCounterMid) * MOscFcDpcm::kCounterScale;
  }
};

}  // namespace

MOscFcDpcm::Memory::Memory() { Define(0, kMaxCounter, 0, ""); }

void MOscFcDpcm::Memory::Define(std::int64_t index, std::int64_t initial, std::int64_t loop,
                                const std::string& text) {
  Slot& slot = slots[static_cast<std::size_t>(clamp(index, 0, kSlots - 1))];
  slot.initial = clamp(initial, 0, kMaxCounter);
  slot.loop = clamp(loop, 0, 1) != 0;
  slot.words.assign(static_cast<std::size_t>(kWords), 0);
  std::int64_t bits = 0;
  std::uint32_t pending = 0;  // bits not yet formed into a byte
  int pendingBits = 0;
  std::int64_t byteIndex = 0;
  for (const char c : text) {
    pending = (pending << kDigitBits) | base64Digit(c);
    pendingBits += kDigitBits;
    bits += kDigitBits;
    if (pendingBits >= kByteBits) {
      pendingBits -= kByteBits;
      const std::uint32_t byte = (pending >> pendingBits) & 0xFF;
      pending &= (1u << pendingBits) - 1;
      // Byte k sits in word k / 4, the first byte in the low 8 bits; bytes
      // beyond the capacity pile into the last word.
      const std::int64_t word = clamp(byteIndex / kBytesPerWord, 0, kLastWord);
      const int shift = static_cast<int>(byteIndex % kBytesPerWord) * kByteBits;
      slot.words[static_cast<std::size_t>(word)] |= byte << shift;
      ++byteIndex;
    }
  }
  // Round down to 128 * k + 8 bits (remainder with the dividend's sign, so
  // anything shorter than 8 bits becomes 8).
  bits = bits - ((bits - kMinBits) % kBlockBits);
  if (bits > kMaxBits) bits = kMaxBits;
  if (bits == 0) bits = kMinBits;
  slot.bitLength = bits;
  slot.defined = true;
}

const MOscFcDpcm::Slot& MOscFcDpcm::Memory::slotOf(std::int64_t index) const {
  return slots[static_cast<std::size_t>(MOscMod::WaveSlot(slots, index))];
}

bool MOscFcDpcm::Memory::Defined(std::int64_t index) const {
  return slots[static_cast<std::size_t>(clamp(index, 0, kSlots - 1))].defined;
}
std::int64_t MOscFcDpcm::Memory::BitLength(std::int64_t index) const {
  return slotOf(index).bitLength;
}
std::uint32_t MOscFcDpcm::Memory::Word(std::int64_t index, std::int64_t word) const {
  return slotOf(index).words[static_cast<std::size_t>(clamp(word, 0, kLastWord))];
}
std::int64_t MOscFcDpcm::Memory::Initial(std::int64_t index) const {
  return slotOf(index).initial;
}
bool MOscFcDpcm::Memory::Loop(std::int64_t index) const {
  return slotOf(index).loop;
}

MOscFcDpcm::MOscFcDpcm(const Memory& m) : memory(&m) { SetWaveNo(0); }

double MOscFcDpcm::stepTo(std::int64_t newPhase) {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  Player p{newPhase, address, bit, wav, length};
  p.steps(slot.words.data(), slot.bitLength, slot.loop);
  phase = p.phase;
  address = p.address;
  bit = p.bit;
  wav = p.wav;
  length = p.length;
  return p.sample();
}

double MOscFcDpcm::NextSample() { return stepTo((phase + freqShift) & MOscMod::kPhaseMask); }

double MOscFcDpcm::NextSampleOfs(std::int64_t o) {
  // Offsets may be anywhere in the 64-bit range: take the difference wide;
  // the arithmetic shift floors, and only the low 30 bits are kept.
  const __int128 moved = (static_cast<__int128>(o) - ofs) >> kOffsetShift;
  const __int128 sum = static_cast<__int128>(phase) + freqShift + moved;
  ofs = o;
  return stepTo(static_cast<std::int64_t>(sum & MOscMod::kPhaseMask));
}

void MOscFcDpcm::Samples(double* out, std::int64_t start, std::int64_t end) {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  const std::uint32_t* words = slot.words.data();
  const std::int64_t slotLength = slot.bitLength;
  const bool loop = slot.loop;
  const std::int64_t fs = freqShift;
  Player p{phase, address, bit, wav, length};
  for (std::int64_t i = start; i < end; ++i) {
    p.phase = (p.phase + fs) & MOscMod::kPhaseMask;
    p.steps(words, slotLength, loop);
    out[i] = p.sample();
  }
  phase = p.phase;
  address = p.address;
  bit = p.bit;
  wav = p.wav;
  length = p.length;
}

void MOscFcDpcm::ResetPhase() {
  const Slot& slot = memory->slots[static_cast<std::size_t>(waveNo)];
  phase = 0;
  address = 0;
  bit = 0;
  ofs = 0;
  wav = slot.initial;
  length = slot.bitLength;
}

void MOscFcDpcm::SetFrequency(double f) {
  freqShift = MNumeric::TruncSatPhase(f * kUnitsPerHz);
}

void MOscFcDpcm::SetWaveNo(std::int64_t n) {
  waveNo = MOscMod::WaveSlot(memory->slots, n);
}

void MOscFcDpcm::SetDpcmFreq(std::int64_t n) {
  freqShift = kClock / kRates[static_cast<std::size_t>(clamp(n, 0, kRateCount - 1))];
}

std::unique_ptr<MOscFcDpcm> NewMOscFcDpcm(const MOscFcDpcm::Memory& memory) {
  return std::make_unique<MOscFcDpcm>(memory);
}

}  // namespace orvello

// One four-operator channel of the FM chip: key control, pitch, algorithms and output.
#include "fmchip/channel4/Channel4.h"

#include <cmath>
#include <mutex>

#include "fmchip/fm/FM.h"
#include "orvello/mmath/MMath.h"

namespace fmchip {

// Turns the settings of a four-operator voice into operator state: a key code becomes a phase
// step, an algorithm becomes work-buffer routing, and key bits start or release envelopes. Pitch,
// mute and modulation setters only store values in the operators, so Prepare must run after them
// and before the next sample to derive what the inline Calc and CalcL read. SetChip has to come
// before Reset, KeyControl or Prepare, because the operators read the chip's ratio through that
// pointer.
const std::int64_t Channel4::algorithmTable[kAlgorithms][6] = {
    {0, 1, 1, 2, 2, 3},  // 1 -> 2 -> 3 -> 4
    {1, 0, 0, 1, 1, 2},  // (1 + 2) -> 3 -> 4
    {1, 1, 1, 0, 0, 2},  // (1 + (2 -> 3)) -> 4
    {0, 1, 2, 1, 1, 2},  // ((1 -> 2) + 3) -> 4
    {0, 1, 2, 2, 2, 1},  // (1 -> 2) + (3 -> 4)
    {0, 1, 0, 1, 0, 1},  // 1 -> each of 2, 3, 4
    {0, 1, 2, 1, 2, 1},  // (1 -> 2) + 3 + 4
    {1, 0, 1, 0, 1, 0},  // 1 + 2 + 3 + 4
};

// Note codes C#, D, D#, (D#), E, F, F#, (F#), G, G#, A, (A), A#, B, C, (C#).
const std::int64_t Channel4::keyCodeTable[16] = {5197, 5506, 5833, 6180, 6180, 6547, 6937, 7349,
                                                 7349, 7786, 8249, 8740, 8740, 9259, 9810, 10394};

namespace {

using orvello::MMath;

constexpr std::int64_t kKeyFractions = 64;
constexpr double kKeyFractionSteps = 768.0;  // 64 steps x 12 semitones per octave
constexpr std::int64_t kBlockShift = 4;      // key code bits 4-6
constexpr std::int64_t kBlockMask = 7;
constexpr std::int64_t kNoteMask = 15;       // key code bits 0-3
constexpr std::int64_t kDpBaseShift = 19;
constexpr std::int64_t kBnShift = 2;         // block/note code = key code bits 2-6
constexpr std::int64_t kBnMask = 31;
constexpr std::int64_t kPmsMask = 7;         // Ms_ bits 0-2
constexpr std::int64_t kLfoMaskAm = 0x37;    // PMS bits and AMS bits
constexpr std::int64_t kLfoMaskPm = 0x07;    // PMS bits only

std::int64_t keyFractions[kKeyFractions];
std::once_flag keyFractionsBuilt;

void buildKeyFractions() {
  for (std::int64_t i = 0; i < kKeyFractions; ++i) {
    keyFractions[i] = static_cast<std::int64_t>(
        std::floor(65536.0 * MMath::Exp2(static_cast<double>(i) / kKeyFractionSteps)));
  }
}

}  // namespace

const std::int64_t* Channel4::keyFractionTable() {
  std::call_once(keyFractionsBuilt, buildKeyFractions);
  return keyFractions;
}

Channel4::Channel4() {
  keyFractionTable();
  SetAlgorithm(0);
  // This row is all zero, so CalcL has a valid row without pitch modulation before the first
  // Prepare.
  Pms = FM::LfoPmRow(0, 0);
}

std::unique_ptr<Channel4> NewChannel4() { return std::make_unique<Channel4>(); }

void Channel4::SetChip(Chip* chip) {
  Chip_ = chip;
  for (auto& op : Op) op.SetChip(chip);
}

void Channel4::SetType(std::int64_t t) {
  for (auto& op : Op) op.Type_ = t;
}

void Channel4::Mute(bool m) {
  for (auto& op : Op) op.Mute(m);
}

void Channel4::Reset() {
  for (auto& op : Op) op.Reset();
}

// algo must be 0..7, the rows of the table. In row 1, operator 2 reads the still empty slot 1 and
// adds into slot 0, so operator 3 is modulated by 1 + 2.
void Channel4::SetAlgorithm(std::int64_t algo) {
  const std::int64_t* row = algorithmTable[algo];
  Ix[0] = row[0];
  Ox[0] = row[1];
  Ix[1] = row[2];
  Ox[1] = row[3];
  Ix[2] = row[4];
  Ox[2] = row[5];
  Op[0].ResetFB();
  Algo_ = algo;
}

void Channel4::SetMS(std::int64_t ms) {
  for (auto& op : Op) op.SetMS(ms);
}

void Channel4::SetKCKF(std::int64_t kc, std::int64_t kf) {
  const std::int64_t shift = kDpBaseShift - ((kc >> kBlockShift) & kBlockMask);
  std::int64_t v = keyCodeTable[kc & kNoteMask];
  // Rounds to the nearest multiple of 4: 5197 becomes 5196.
  v = (v + 2) / 4 * 4;
  std::int64_t dp = v * keyFractionTable()[kf & (kKeyFractions - 1)];
  // Dropping the low 19 bits before the octave shift makes each block exactly double the one
  // below. Key code 0x4A with fraction 0: 8248 x 65536 holds 1031 whole units, and block 4 makes
  // them 1031 x 16 = 16496.
  dp = (dp >> kDpBaseShift) << kDpBaseShift;
  dp = dp >> shift;
  const std::int64_t bn = (kc >> kBnShift) & kBnMask;
  for (auto& op : Op) op.SetDPBN(dp, bn);
}

void Channel4::KeyControl(std::int64_t key) {
  for (std::int64_t i = 0; i < kOperators; ++i) {
    if ((key >> i) & 1) {
      Op[i].KeyOn();
    } else {
      Op[i].KeyOff();
    }
  }
}

std::int64_t Channel4::Prepare() {
  for (auto& op : Op) op.Prepare();
  Pms = FM::LfoPmRow(Op[0].Type_, Op[0].Ms_ & kPmsMask);
  bool on = false;
  bool am = false;
  for (const auto& op : Op) {
    on = on || op.IsOn();
    am = am || op.Amon_;
  }
  // AMS bits count only while some operator has amplitude modulation on: Ms_ 0x20 needs the LFO
  // with Amon_ set, but not without it.
  const std::int64_t mask = am ? kLfoMaskAm : kLfoMaskPm;
  const std::int64_t key = on ? kPrepareKeyed : 0;
  const std::int64_t lfo = (Op[0].Ms_ & mask) != 0 ? kPrepareLfo : 0;
  return key | lfo;
}

}  // namespace fmchip

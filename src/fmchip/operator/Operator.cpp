// One sine operator of the FM chip: its tables, phase and envelope generators.
#include "fmchip/operator/Operator.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "fmchip/fm/FM.h"
#include "orvello/mmath/MMath.h"

namespace fmchip {

// Runs a sine operator in the logarithmic domain: envelope, total level, sine and LFO attenuation
// are added, and linTable turns the sum into a signed sample. Setters store a register and set
// param_changed_; Prepare then derives the phase step, rate and level ahead of the samples. Per
// sample, the inline Calc functions run egStep, which calls egCalc when its counter runs out, and
// egCalc moves through the phases with ShiftPhase. A chip must be set before Reset, KeyOn or
// Prepare, and Reset must precede the first KeyOn, which starts a note only from Off or Release.
std::int64_t Operator::linTable[Operator::kLinTableSize];
std::int64_t Operator::sineTable[Operator::kSineTableSize];

// Doubles every four rates up to 2047. At ratio 128, rates 0..3 step the envelope once per 6141
// samples and rates from 44 up once per 3; beyond that only the curve tables add speed.
const std::int64_t Operator::rateStepTable[16] = {1,   2,    4,    8,    16,   32,   64,   128,
                                                  256, 512, 1024, 2047, 2047, 2047, 2047, 2047};

// Row = detune-1 value (0..7), column = block/note code (0..31).
const std::int64_t Operator::detuneTable[256] = {
    // 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 1
    0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10, 10, 12, 12, 14, 16,
    16, 16, 16,
    // 2
    2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10, 10, 12, 12, 14, 16, 16, 18, 20, 22, 24, 26,
    28, 32, 32, 32, 32,
    // 3
    4, 4, 4, 4, 4, 6, 6, 6, 8, 8, 8, 10, 10, 12, 12, 14, 16, 16, 18, 20, 22, 24, 26, 28, 32, 34,
    38, 40, 44, 44, 44, 44,
    // 4
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 5
    0, 0, 0, 0, -2, -2, -2, -2, -2, -2, -2, -2, -4, -4, -4, -4, -4, -6, -6, -6, -8, -8, -8, -10,
    -10, -12, -12, -14, -16, -16, -16, -16,
    // 6
    -2, -2, -2, -2, -4, -4, -4, -4, -4, -6, -6, -6, -8, -8, -8, -10, -10, -12, -12, -14, -16, -16,
    -18, -20, -22, -24, -26, -28, -32, -32, -32, -32,
    // 7
    -4, -4, -4, -4, -4, -6, -6, -6, -8, -8, -8, -10, -10, -12, -12, -14, -16, -16, -18, -20, -22,
    -24, -26, -28, -32, -34, -38, -40, -44, -44, -44, -44,
};

#define FM_ROW8(v) {v, v, v, v, v, v, v, v}
// Rates 8..47 repeat these four rows by rate mod 4.
#define FM_ATTACK_MID                                                              \
  {4, -1, 4, -1, 4, -1, 4, -1}, {4, 4, 4, -1, 4, -1, 4, -1}, {4, 4, 4, -1, 4, 4, 4, -1}, \
      {4, 4, 4, 4, 4, 4, 4, -1}
// Remainders 0..3 of the rate add attenuation on 4, 5, 6 or 7 of eight steps, filling in between
// the doublings of rateStepTable.
#define FM_DECAY_MID                                                           \
  {1, 0, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 1, 0}, \
      {1, 1, 1, 1, 1, 1, 1, 0}

const std::int64_t Operator::attackTable[Operator::kRates][Operator::kCurveSteps] = {
    FM_ROW8(-1), FM_ROW8(-1), FM_ROW8(4), FM_ROW8(4), FM_ROW8(4), FM_ROW8(4),
    {4, 4, 4, -1, 4, 4, 4, -1}, {4, 4, 4, -1, 4, 4, 4, -1},
    FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID,  // 8..27
    FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID, FM_ATTACK_MID,  // 28..47
    FM_ROW8(4),                  // 48
    {3, 4, 4, 4, 3, 4, 4, 4},    // 49
    {3, 4, 3, 4, 3, 4, 3, 4},    // 50
    {3, 3, 3, 4, 3, 3, 3, 4},    // 51
    FM_ROW8(3),                  // 52
    {2, 3, 3, 3, 2, 3, 3, 3},    // 53
    {2, 3, 2, 3, 2, 3, 2, 3},    // 54
    {2, 2, 2, 3, 2, 2, 2, 3},    // 55
    FM_ROW8(2),                  // 56
    {1, 2, 2, 2, 1, 2, 2, 2},    // 57
    {1, 2, 1, 2, 1, 2, 1, 2},    // 58
    {1, 1, 1, 2, 1, 1, 1, 2},    // 59
    FM_ROW8(0), FM_ROW8(0), FM_ROW8(0), FM_ROW8(0),  // 60..63
};

const std::int64_t Operator::decayTable[Operator::kRates][Operator::kCurveSteps] = {
    FM_ROW8(0), FM_ROW8(0), FM_ROW8(1), FM_ROW8(1), FM_ROW8(1), FM_ROW8(1),
    {1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 1, 1, 0},
    FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID,  // 8..27
    FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID, FM_DECAY_MID,  // 28..47
    FM_ROW8(1),                  // 48
    {2, 1, 1, 1, 2, 1, 1, 1},    // 49
    {2, 1, 2, 1, 2, 1, 2, 1},    // 50
    {2, 2, 2, 1, 2, 2, 2, 1},    // 51
    FM_ROW8(2),                  // 52
    {4, 2, 2, 2, 4, 2, 2, 2},    // 53
    {4, 2, 4, 2, 4, 2, 4, 2},    // 54
    {4, 4, 4, 2, 4, 4, 4, 2},    // 55
    FM_ROW8(4),                  // 56
    {8, 4, 4, 4, 8, 4, 4, 4},    // 57
    {8, 4, 8, 4, 8, 4, 8, 4},    // 58
    {8, 8, 8, 4, 8, 8, 8, 4},    // 59
    FM_ROW8(16), FM_ROW8(16), FM_ROW8(16), FM_ROW8(16),  // 60..63
};

#undef FM_ROW8
#undef FM_ATTACK_MID
#undef FM_DECAY_MID

namespace {

using orvello::MMath;

constexpr double kPi = 3.141592653589793;
constexpr std::int64_t kLinSteps = 256;        // attenuation steps per halving
constexpr std::int64_t kLinHalving = 512;      // table distance of one halving
constexpr double kLinStepExp = 0.00390625;     // 1/256 octave per step
constexpr double kSineStep = 0.0009765625;     // 1/1024 period
constexpr std::int64_t kSineHalf = 512;
constexpr std::int64_t kMaxRate = 63;
constexpr std::int64_t kInstantAttackRate = 62;
// Together with kPmvShift this divides by 65536, the scale of the phase-modulation table.
constexpr std::int64_t kPgDiffLfoShift = 11;
constexpr std::int64_t kAmsShift = 4;  // Ms_ bits 4-5
constexpr std::int64_t kAmsMask = 3;
constexpr std::int64_t kTlToOut = 8;
constexpr std::int64_t kEgOutLimit = 1022;

std::once_flag tablesBuilt;

void buildTables() {
  for (std::int64_t j = 0; j < kLinSteps; ++j) {
    auto v = static_cast<std::int64_t>(
        std::floor(MMath::Exp2(13.0 - static_cast<double>(j) * kLinStepExp)));
    v = (v + 2) & ~std::int64_t{3};
    Operator::linTable[2 * j] = v;
    Operator::linTable[2 * j + 1] = -v;
  }
  for (std::int64_t i = kLinHalving; i < Operator::kLinTableSize; ++i) {
    // Division truncates toward zero, so both signs fade to 0; a right shift would leave negative
    // entries stuck at -1.
    Operator::linTable[i] = Operator::linTable[i - kLinHalving] / 2;
  }
  for (std::int64_t j = 0; j < kSineHalf; ++j) {
    // Takes the middle of each step, so the sine is never 0 and its logarithm stays finite.
    const double x = static_cast<double>(2 * j + 1) * kPi * kSineStep;
    const double attenuation = (MMath::Log(MMath::Sin(x)) * -256.0) / MMath::Log(2.0);
    const auto s = static_cast<std::int64_t>(std::floor(attenuation + 0.5));
    Operator::sineTable[j] = 2 * (s + 1);
    // The odd value picks the negative linTable entry. This works because the envelope and LFO
    // terms are multiples of 8 and leave the lowest bit alone.
    Operator::sineTable[j + kSineHalf] = 2 * s + 3;
  }
}

}  // namespace

void Operator::makeTable() {
  std::call_once(tablesBuilt, buildTables);
  FM::MakeLFOTable();
}

Operator::Operator() {
  makeTable();
  Ams_ = FM::LfoAmRow(0, 0);
}

std::unique_ptr<Operator> NewOperator() { return std::make_unique<Operator>(); }

// Tl_out_ still holds the old level here; param_changed_ makes the next Prepare derive the new
// one. Rate and pitch registers are kept.
void Operator::Reset() {
  tl_ = kTlMax;
  ShiftPhase(EgPhase::Off);
  Eg_count_ = 0;
  Eg_curve_count_ = 0;
  Pg_count_ = 0;
  Out_ = Out2_ = 0;
  param_changed_ = true;
}

// dt must be 0..7. As a row offset, dt 3 with block/note code 18 reads entry 114, a detune of 18.
void Operator::SetDT(std::int64_t dt) {
  detune_ = dt * 32;
  param_changed_ = true;
}
void Operator::SetDT2(std::int64_t dt2) {
  detune2_ = dt2;
  param_changed_ = true;
}
void Operator::SetMULTI(std::int64_t mul) {
  multiple_ = mul;
  param_changed_ = true;
}
void Operator::SetTL(std::int64_t tl) {
  tl_ = tl;
  param_changed_ = true;
}
// ks must be 0..3, since Prepare shifts by 3 - ks: block/note code 18 gives a rate offset of 2 at
// ks 0 and 18 at ks 3.
void Operator::SetKS(std::int64_t ks) {
  ks_ = ks;
  param_changed_ = true;
}
void Operator::SetAR(std::int64_t ar) {
  ar_ = ar;
  param_changed_ = true;
}
void Operator::SetDR(std::int64_t dr) {
  dr_ = dr;
  param_changed_ = true;
}
void Operator::SetSR(std::int64_t sr) {
  sr_ = sr;
  param_changed_ = true;
}
void Operator::SetSL(std::int64_t sl) {
  sl_ = sl;
  param_changed_ = true;
}
void Operator::SetRR(std::int64_t rr) {
  rr_ = rr;
  param_changed_ = true;
}
void Operator::SetAMON(bool on) {
  Amon_ = on;
  param_changed_ = true;
}
void Operator::SetMS(std::int64_t ms) {
  Ms_ = ms;
  param_changed_ = true;
}
void Operator::SetDPBN(std::int64_t dp, std::int64_t bn) {
  dp_ = dp;
  Bn_ = bn;
  param_changed_ = true;
}
void Operator::Mute(bool m) {
  mute_ = m;
  param_changed_ = true;
}

// The cap is the last row of the curve tables: 50 + 18 becomes 63.
std::int64_t Operator::scaledRate(std::int64_t r) const {
  return r == 0 ? 0 : std::min(kMaxRate, r + Key_scale_rate_);
}

void Operator::setEGRate(std::int64_t rate) {
  Eg_rate_ = rate;
  Eg_count_diff_ = rateStepTable[rate / 4] * Chip_->Ratio();
}

void Operator::egUpdate() {
  const std::int64_t x = Eg_level_ + Tl_out_;
  // Level 100 with total level 10 gives (100 + 80) x 8 = 1440, nearly three halvings of 512.
  Eg_out_ = x > kEgOutLimit ? kEgOutMax : x * kTlToOut;
}

void Operator::Prepare() {
  if (!param_changed_) return;
  param_changed_ = false;
  // With ratio 128, multiple 1 and both detunes 0 the multiplier is 256, so a dp_ of 16496
  // advances 4222976 per sample, about 127 samples per period.
  Pg_diff_ = (dp_ + detuneTable[detune_ + Bn_]) * Chip_->MulValue(detune2_, multiple_);
  Pg_diff_lfo_ = Pg_diff_ >> kPgDiffLfoShift;
  Key_scale_rate_ = Bn_ >> (3 - ks_);
  Tl_out_ = mute_ ? kTlMuted : tl_ * kTlToOut;
  // Only the running phase needs its rate refreshed; the others read their registers when
  // ShiftPhase enters them.
  switch (Eg_phase_) {
    case EgPhase::Attack:
      setEGRate(scaledRate(ar_));
      break;
    case EgPhase::Decay:
      setEGRate(scaledRate(dr_));
      Eg_level_on_next_phase_ = sl_ * 8;
      break;
    case EgPhase::Sustain:
      setEGRate(scaledRate(sr_));
      break;
    case EgPhase::Release:
      // Unlike the other phases, a release rate of 0 still gets key scaling.
      setEGRate(std::min(kMaxRate, rr_ + Key_scale_rate_));
      break;
    default:
      break;
  }
  Ams_ = FM::LfoAmRow(Type_, Amon_ ? (Ms_ >> kAmsShift) & kAmsMask : 0);
  egUpdate();
}

void Operator::ShiftPhase(std::int64_t next) {
  switch (next) {
    case EgPhase::Attack:
      if (ar_ + Key_scale_rate_ < kInstantAttackRate) {
        // Eg_level_ is left alone, so an attack out of Release rises from the level reached so
        // far.
        setEGRate(ar_ == 0 ? 0 : ar_ + Key_scale_rate_);
        Eg_phase_ = EgPhase::Attack;
        return;
      }
      // An instant attack starts in Decay at full level.
      [[fallthrough]];
    case EgPhase::Decay:
      if (sl_ != 0) {
        Eg_level_ = 0;
        Eg_level_on_next_phase_ = sl_ * 8;
        setEGRate(scaledRate(dr_));
        Eg_phase_ = EgPhase::Decay;
        return;
      }
      [[fallthrough]];
    case EgPhase::Sustain:
      // Sets the level exactly, as the last decay step can overshoot: with target 40, a step of 16
      // from 39 gives 55, which comes back to 40.
      Eg_level_ = sl_ * 8;
      Eg_level_on_next_phase_ = kEgLevelEnd;
      setEGRate(scaledRate(sr_));
      Eg_phase_ = EgPhase::Sustain;
      return;
    case EgPhase::Release:
      // An attack may still sit at 955, so its phase alone allows a release. A sustain that has
      // run out arrives here at 1024 or more and drops to Off.
      if (Eg_phase_ == EgPhase::Attack || Eg_level_ < kEgLevelFloor) {
        Eg_level_on_next_phase_ = kEgLevelEnd;
        setEGRate(std::min(kMaxRate, rr_ + Key_scale_rate_));
        Eg_phase_ = EgPhase::Release;
        return;
      }
      [[fallthrough]];
    default:  // Off, Next, and one past Off
      // At 955 the linear amplitude has already truncated to 0, even with total level 0.
      Eg_level_ = kEgLevelFloor;
      Eg_level_on_next_phase_ = kEgLevelFloor;
      Eg_out_ = Tl_out_ + kEgLevelFloor > kEgOutLimit ? kEgOutMax
                                                      : (Tl_out_ + kEgLevelFloor) * kTlToOut;
      setEGRate(0);
      Eg_phase_ = EgPhase::Off;
      return;
  }
}

void Operator::KeyOn() {
  if (keyon_) return;
  keyon_ = true;
  if (Eg_phase_ == EgPhase::Off || Eg_phase_ == EgPhase::Release) {
    ShiftPhase(EgPhase::Attack);
    egUpdate();
    // Clearing the past outputs and the phase makes each new note start from the same point,
    // without feedback from the last one.
    In2_ = Out_ = Out2_ = 0;
    Pg_count_ = 0;
  }
}

void Operator::KeyOff() {
  if (!keyon_) return;
  keyon_ = false;
  ShiftPhase(EgPhase::Release);
}

void Operator::egCalc() {
  const std::int64_t step = Eg_curve_count_ & (kCurveSteps - 1);
  if (Eg_phase_ == EgPhase::Attack) {
    const std::int64_t s = attackTable[Eg_rate_][step];
    if (s >= 0) {
      // The step shrinks with the level: 955 at shift 4 loses 60 and becomes 895. The added 1
      // keeps low levels moving once the shift yields 0.
      Eg_level_ -= 1 + (Eg_level_ >> s);
      if (Eg_level_ <= 0) ShiftPhase(EgPhase::Decay);
    }
  } else {
    Eg_level_ += decayTable[Eg_rate_][step];
    // Relies on consecutive EgPhase values. The test is >= because steps of up to 16 can jump past
    // the target.
    if (Eg_level_ >= Eg_level_on_next_phase_) ShiftPhase(Eg_phase_ + 1);
  }
  egUpdate();
  Eg_curve_count_ += 1;
}

}  // namespace fmchip

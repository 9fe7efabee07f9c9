// One sine operator of the FM chip.
#pragma once

#include <cstdint>
#include <memory>

#include "fmchip/chip/Chip.h"
#include "fmchip/egphase/EgPhase.h"

namespace fmchip {

// One sine operator: phase generator, envelope generator in logarithmic
// attenuation units, total level, and the conversion to a signed linear
// sample (-8192 .. 8192). Fields are the chip model's registers; the channel
// and the chip read and write them directly.
class Operator {
 public:
  static constexpr std::int64_t kLinTableSize = 8192;
  static constexpr std::int64_t kSineTableSize = 1024;
  static constexpr std::int64_t kRates = 64;
  static constexpr std::int64_t kCurveSteps = 8;
  static constexpr std::int64_t kEgLevelFloor = 955;   // attenuation while off
  static constexpr std::int64_t kEgLevelEnd = 1024;    // end of the attenuation range
  static constexpr std::int64_t kEgOutMax = 8184;      // (1023 x 8)
  static constexpr std::int64_t kEgCountReload = 786048;  // 2047 x 3 x 128
  static constexpr std::int64_t kTlMuted = 1023;
  static constexpr std::int64_t kTlMax = 127;
  static constexpr std::int64_t kFeedbackOff = 31;
  static constexpr std::int64_t kPhaseIndexShift = 19;  // phase (2^29 per period) -> 1024 steps
  static constexpr std::int64_t kPhaseIndexMask = 1023;
  static constexpr std::int64_t kFeedbackShift = 17;
  static constexpr std::int64_t kPmvShift = 5;

  // Attenuation to linear amplitude: even index positive, odd negative.
  static std::int64_t linTable[kLinTableSize];
  // Attenuation of one sine period; odd values select the negative half.
  static std::int64_t sineTable[kSineTableSize];
  static const std::int64_t rateStepTable[16];
  static const std::int64_t detuneTable[256];
  // Per rate and step: a shift (-1 = no change this step).
  static const std::int64_t attackTable[kRates][kCurveSteps];
  // Per rate and step: amount added to the attenuation.
  static const std::int64_t decayTable[kRates][kCurveSteps];

  // Builds linTable and sineTable (and the LFO tables) once.
  static void makeTable();

  Operator();

  void Reset();
  void SetChip(Chip* chip) { Chip_ = chip; }

  void SetDT(std::int64_t dt);
  void SetDT2(std::int64_t dt2);
  void SetMULTI(std::int64_t mul);
  void SetTL(std::int64_t tl);
  void SetKS(std::int64_t ks);
  void SetAR(std::int64_t ar);
  void SetDR(std::int64_t dr);
  void SetSR(std::int64_t sr);
  void SetSL(std::int64_t sl);
  void SetRR(std::int64_t rr);
  void SetAMON(bool on);
  void SetMS(std::int64_t ms);
  void SetDPBN(std::int64_t dp, std::int64_t bn);
  void Mute(bool m);

  void ResetFB() { Out_ = Out2_ = 0; }
  bool IsOn() const { return Eg_phase_ != EgPhase::Off; }
  std::int64_t Out() const { return Out_; }

  void KeyOn();
  void KeyOff();
  void Prepare();
  void ShiftPhase(std::int64_t next);
  void setEGRate(std::int64_t rate);
  void egUpdate();
  void egStep();
  void egCalc();
  std::int64_t pgCalc();
  std::int64_t pgCalcL();

  // One output sample, modulated by x (without / with LFO).
  std::int64_t Calc(std::int64_t x);
  std::int64_t CalcL(std::int64_t x);
  // One output sample of the feedback operator with feedback shift fb.
  std::int64_t CalcFB(std::int64_t fb);
  std::int64_t CalcFBL(std::int64_t fb);

  Chip* Chip_ = nullptr;
  std::int64_t Out_ = 0;
  std::int64_t Out2_ = 0;
  std::int64_t In2_ = 0;
  std::int64_t dp_ = 0;
  std::int64_t detune_ = 0;   // detune-1 x 32: row offset in detuneTable
  std::int64_t detune2_ = 0;
  std::int64_t multiple_ = 0;
  std::int64_t Pg_count_ = 0;  // one sine period is 2^29
  std::int64_t Pg_diff_ = 0;
  std::int64_t Pg_diff_lfo_ = 0;
  std::int64_t Type_ = 0;
  std::int64_t Bn_ = 0;
  std::int64_t Eg_level_ = 0;
  std::int64_t Eg_level_on_next_phase_ = 0;
  std::int64_t Eg_count_ = 0;
  std::int64_t Eg_count_diff_ = 0;
  std::int64_t Eg_out_ = 0;
  std::int64_t Tl_out_ = 0;
  std::int64_t Eg_rate_ = 0;
  std::int64_t Eg_curve_count_ = 0;
  std::int64_t Key_scale_rate_ = 0;
  std::int64_t Eg_phase_ = EgPhase::Next;
  const std::int64_t* Ams_ = nullptr;  // the operator's row of the LFO amplitude table
  std::int64_t Ms_ = 0;                // bits 0-2 PMS, bits 4-5 AMS
  std::int64_t tl_ = 0;
  std::int64_t ar_ = 0;
  std::int64_t dr_ = 0;
  std::int64_t sr_ = 0;
  std::int64_t sl_ = 0;
  std::int64_t rr_ = 0;
  std::int64_t ks_ = 0;
  bool keyon_ = false;
  bool Amon_ = false;
  bool param_changed_ = false;
  bool mute_ = false;

 private:
  // Rate of a phase from its register value plus key scaling; 0 stays 0.
  std::int64_t scaledRate(std::int64_t r) const;
  std::int64_t output(std::int64_t index, std::int64_t am) const;
};

// The per-sample steps are defined here so that the channel's sample loop
// can inline them.
inline void Operator::egStep() {
  Eg_count_ -= Eg_count_diff_;
  if (Eg_count_ <= 0) {
    Eg_count_ = kEgCountReload;
    egCalc();
  }
}

inline std::int64_t Operator::pgCalc() {
  const std::int64_t p = Pg_count_;
  Pg_count_ += Pg_diff_;
  return p;
}

inline std::int64_t Operator::pgCalcL() {
  const std::int64_t p = Pg_count_;
  Pg_count_ += Pg_diff_ + ((Pg_diff_lfo_ * Chip_->Pmv_) >> kPmvShift);
  return p;
}

inline std::int64_t Operator::output(std::int64_t index, std::int64_t am) const {
  const std::int64_t a = Eg_out_ + sineTable[index] + am;
  return a >= kLinTableSize ? 0 : linTable[a];
}

inline std::int64_t Operator::Calc(std::int64_t x) {
  egStep();
  Out2_ = Out_;
  const std::int64_t p = pgCalc();
  const std::int64_t i = ((p >> kPhaseIndexShift) + (x >> 1)) & kPhaseIndexMask;
  Out_ = output(i, 0);
  return Out_;
}

inline std::int64_t Operator::CalcL(std::int64_t x) {
  egStep();
  Out2_ = Out_;
  const std::int64_t p = pgCalcL();
  const std::int64_t i = ((p >> kPhaseIndexShift) + (x >> 1)) & kPhaseIndexMask;
  Out_ = output(i, Ams_[Chip_->Aml_]);
  return Out_;
}

inline std::int64_t Operator::CalcFB(std::int64_t fb) {
  egStep();
  const std::int64_t s = Out_ + Out2_;
  Out2_ = Out_;
  const std::int64_t p = pgCalc();
  std::int64_t i = p >> kPhaseIndexShift;
  if (fb < kFeedbackOff) i += ((s << kFeedbackShift) >> fb) >> kPhaseIndexShift;
  i &= kPhaseIndexMask;
  Out_ = output(i, 0);
  return Out_;
}

inline std::int64_t Operator::CalcFBL(std::int64_t fb) {
  egStep();
  const std::int64_t s = Out_ + Out2_;
  Out2_ = Out_;
  const std::int64_t p = pgCalcL();
  std::int64_t i = p >> kPhaseIndexShift;
  if (fb < kFeedbackOff) i += ((s << kFeedbackShift) >> fb) >> kPhaseIndexShift;
  i &= kPhaseIndexMask;
  Out_ = output(i, Ams_[Chip_->Aml_]);
  return Out_;
}

std::unique_ptr<Operator> NewOperator();

}  // namespace fmchip

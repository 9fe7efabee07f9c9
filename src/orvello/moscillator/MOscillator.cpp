// One voice's set of oscillator modules, made on first use.
#include "orvello/moscillator/MOscillator.h"

#include "orvello/moscillator/MOscDefinitions.h"

#include <mutex>
#include <utility>

#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"
#include "orvello/moscmod/moscfctri/MOscFcTri.h"
#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"
#include "orvello/moscmod/moscsaw/MOscSaw.h"
#include "orvello/moscmod/moscsine/MOscSine.h"
#include "orvello/moscmod/mosctriangle/MOscTriangle.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {

namespace {

// Stores a new module in its slot and hands back the typed pointer.
template <typename T>
T* put(std::unique_ptr<IOscMod>& slot, std::unique_ptr<T> mod) {
  T* raw = mod.get();
  slot = std::move(mod);
  return raw;
}

}  // namespace

void MOscillator::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // (The noises' and the large sine, saw and triangle tables are built
    // when a module first plays.)
    MOscFcTri::Boot();
    MOscOPM::Boot();
  });
}

MOscillator::MOscillator(const MOscDefinitions& definitions, fmchip::OPM::DrawSource& draws,
                         const MOscOPM::Bank* fmStart) {
  Boot();
  put(osc[kSine], NewMOscSine());
  put(osc[kSaw], NewMOscSaw());
  put(osc[kTriangle], NewMOscTriangle());
  pulse = put(osc[kPulse], NewMOscPulse());
  noise = put(osc[kNoise], NewMOscNoise());
  fcPulse = put(osc[kFcPulse], NewMOscPulse());
  put(osc[kFcTri], NewMOscFcTri());
  fcNoise = put(osc[kFcNoise], NewMOscFcNoise());
  // Slot 8 stays empty: form 8 is the slot-7 module in short mode.
  fcDpcm = put(osc[kFcDpcm], NewMOscFcDpcm(definitions.dpcm));
  put(osc[kGbWave], NewMOscGbWave(definitions.gbWaves));
  gbLNoise = put(osc[kGbLNoise], NewMOscGbLNoise());
  gbSNoise = put(osc[kGbSNoise], NewMOscGbSNoise());
  put(osc[kWave], NewMOscWave(definitions.waves));
  opm = put(osc[kOPM], NewMOscOPM(definitions.fm, draws, fmStart ? *fmStart : definitions.fm));
  SetForm(kFirstForm);
  setNoiseToPulse();
}

MOscillator::~MOscillator() = default;

IOscMod* MOscillator::SetForm(std::int64_t f) {
  f = Selected(f);
  form = f;
  switch (f) {
    case kNoise:
      noise->RestoreFreq();
      break;
    case kFcNoise:
      fcNoise->SetLongMode();
      break;
    case kFcNoiseShort:
      fcNoise->SetShortMode();
      break;
    default:
      break;
  }
  return Mod(f);
}

IOscMod* MOscillator::Mod(std::int64_t f) const {
  if (f < 0) f = kSine;
  if (f > kMaxForm) f = kMaxForm;
  if (f == kFcNoiseShort) f = kFcNoise;
  return osc[static_cast<std::size_t>(f)].get();
}

void MOscillator::AsLFO() {
  noise->DisableResetPhase();
}

void MOscillator::setNoiseToPulse() {
  pulse->SetNoise(noise);
}

std::unique_ptr<MOscillator> NewMOscillator(const MOscDefinitions& definitions,
                                            fmchip::OPM::DrawSource& draws,
                                            const MOscOPM::Bank* fmStart) {
  return std::make_unique<MOscillator>(definitions, draws, fmStart);
}

}  // namespace orvello

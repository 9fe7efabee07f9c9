// One voice's set of oscillator modules, made on first use.
#include "orvello/moscillator/MOscillator.h"

#include "orvello/moscillator/MOscDefinitions.h"

#include <mutex>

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

// The constructor calls this for each new set. The once flag lets only the first call build the
// tables, and a call that arrives meanwhile waits until they are ready.
void MOscillator::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // (The noises' and the large sine, saw and triangle tables are built
    // when a module first plays.)
    MOscFcTri::Boot();
    MOscOPM::Boot();
  });
}

MOscillator::MOscillator(const MOscDefinitions& d, fmchip::OPM::DrawSource& r,
                         const MOscOPM::Bank* start)
    : definitions(d), draws(r), fmStart(start) {
  Boot();
}

MOscillator::~MOscillator() = default;

// Clamps before merging form 8 into slot 7, so 20 gives 14, -3 gives 0 and 8 gives 7. Entry 8 of
// osc therefore stays empty.
std::size_t MOscillator::slotOf(std::int64_t f) {
  f = Selected(f);
  return static_cast<std::size_t>(f == kFcNoiseShort ? kFcNoise : f);
}

// A module made now is in the state it would be in had it been made with the
// set: nothing but a note-on reaches a module before the voice plays it, and
// the rate modules keep only the last note number.
std::unique_ptr<IOscMod> MOscillator::make(std::int64_t slot) {
  std::unique_ptr<IOscMod> mod;
  switch (slot) {
    case kSine:
      return NewMOscSine();
    case kSaw:
      return NewMOscSaw();
    case kTriangle:
      return NewMOscTriangle();
    case kPulse: {
      auto pulse = NewMOscPulse();
      // Noise() fills slot 4 while slot 3 is still being made. The nested call ends there, since
      // making the noise asks for no other module.
      pulse->SetNoise(&Noise());
      return pulse;
    }
    case kNoise: {
      auto noise = NewMOscNoise();
      // Repeats for a late module what AsLFO() does to one already made.
      if (lfo) noise->DisableResetPhase();
      return noise;
    }
    case kFcPulse:
      return NewMOscPulse();
    case kFcTri:
      return NewMOscFcTri();
    case kFcNoise:
      mod = NewMOscFcNoise();
      break;
    case kFcDpcm:
      mod = NewMOscFcDpcm(definitions.dpcm);
      break;
    case kGbWave:
      return NewMOscGbWave(definitions.gbWaves);
    case kGbLNoise:
      mod = NewMOscGbLNoise();
      break;
    case kGbSNoise:
      mod = NewMOscGbSNoise();
      break;
    case kWave:
      return NewMOscWave(definitions.waves);
    // Only slot 14 gets here. It returns without the stored note because NoteOn() sets noteOn
    // before it makes this module and then passes the note itself; replaying it here would deliver
    // the note twice.
    default:
      return NewMOscOPM(definitions.fm, draws, fmStart ? *fmStart : definitions.fm);
  }
  // Reached only by the cases that break, the modules that NoteOn() updates when made. Before the
  // first note-on there is nothing to pass.
  if (noteOn) mod->SetNoteNo(*noteOn);
  return mod;
}

IOscMod* MOscillator::Mod(std::int64_t f) {
  const std::size_t slot = slotOf(f);
  if (!osc[slot]) osc[slot] = make(static_cast<std::int64_t>(slot));
  return osc[slot].get();
}

// form keeps 8 as 8, though Mod() then returns the slot 7 module. Forms 7 and 8 share that module,
// so each selection must set its mode again.
IOscMod* MOscillator::SetForm(std::int64_t f) {
  f = Selected(f);
  form = f;
  switch (f) {
    case kNoise:
      Noise().RestoreFreq();
      break;
    case kFcNoise:
      FcNoise().SetLongMode();
      break;
    case kFcNoiseShort:
      FcNoise().SetShortMode();
      break;
    default:
      break;
  }
  return Mod(f);
}

void MOscillator::AsLFO() {
  lfo = true;
  form = kSine;
  // Testing Made() first avoids making a noise just for this; the lfo flag covers one made later.
  if (Made(kNoise)) Noise().DisableResetPhase();
}

void MOscillator::NoteOn(std::int64_t n) {
  noteOn = n;
  // Form 8 needs no entry, as it shares slot 7.
  for (std::int64_t f : {kFcNoise, kGbLNoise, kGbSNoise, kFcDpcm}) {
    if (Made(f)) Mod(f)->SetNoteNo(n);
  }
  OPM().SetNoteNo(n);
}

// These casts are unchecked: make() must keep creating the named class for each slot.
MOscPulse& MOscillator::Pulse() { return static_cast<MOscPulse&>(*Mod(kPulse)); }
MOscNoise& MOscillator::Noise() { return static_cast<MOscNoise&>(*Mod(kNoise)); }
MOscPulse& MOscillator::FcPulse() { return static_cast<MOscPulse&>(*Mod(kFcPulse)); }
MOscFcNoise& MOscillator::FcNoise() { return static_cast<MOscFcNoise&>(*Mod(kFcNoise)); }
MOscOPM& MOscillator::OPM() { return static_cast<MOscOPM&>(*Mod(kOPM)); }

std::unique_ptr<MOscillator> NewMOscillator(const MOscDefinitions& definitions,
                                            fmchip::OPM::DrawSource& draws,
                                            const MOscOPM::Bank* fmStart) {
  return std::make_unique<MOscillator>(definitions, draws, fmStart);
}

}  // namespace orvello

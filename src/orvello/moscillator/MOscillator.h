// One voice's set of oscillator modules, one per form number.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "fmchip/opm/OPM.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"

namespace orvello {

struct MOscDefinitions;

class MOscPulse;
class MOscNoise;
class MOscFcNoise;

// One voice's set of oscillator modules; the form number (0 .. 14) selects
// one of them. Form 8 has no module of its own: it is the Famicom noise of
// slot 7 switched to short mode. The modules play the piece's definitions
// and the FM chips draw from the render's random stream. A module is made
// when the voice first uses it (most voices play one or two forms), and
// starts as if it had been there from the start: what reaches modules the
// voice is not playing (the note number of a note-on) is kept for the ones
// made later.
class MOscillator {
 public:
  static constexpr std::int64_t kSlots = 15;
  static constexpr std::int64_t kMaxForm = kSlots - 1;
  // Form numbers.
  static constexpr std::int64_t kSine = 0;
  static constexpr std::int64_t kSaw = 1;
  static constexpr std::int64_t kTriangle = 2;
  static constexpr std::int64_t kPulse = 3;
  static constexpr std::int64_t kNoise = 4;
  static constexpr std::int64_t kFcPulse = 5;
  static constexpr std::int64_t kFcTri = 6;
  static constexpr std::int64_t kFcNoise = 7;
  static constexpr std::int64_t kFcNoiseShort = 8;
  static constexpr std::int64_t kFcDpcm = 9;
  static constexpr std::int64_t kGbWave = 10;
  static constexpr std::int64_t kGbLNoise = 11;
  static constexpr std::int64_t kGbSNoise = 12;
  static constexpr std::int64_t kWave = 13;
  static constexpr std::int64_t kOPM = 14;
  // The form of a voice until its track selects one.
  static constexpr std::int64_t kFirstForm = kPulse;

  // Builds the tables of every module package, once.
  static void Boot();

  // All must outlive the set. fmStart: the timbres the FM module's chip
  // starts with (MOscOPM), the definitions' own unless given.
  MOscillator(const MOscDefinitions& definitions, fmchip::OPM::DrawSource& draws,
              const MOscOPM::Bank* fmStart = nullptr);
  ~MOscillator();
  MOscillator(const MOscillator&) = delete;
  MOscillator& operator=(const MOscillator&) = delete;

  // The form a form number selects: above 14 becomes 14, negative forms 0.
  static constexpr std::int64_t Selected(std::int64_t form) {
    return form < kSine ? kSine : (form > kMaxForm ? kMaxForm : form);
  }
  // Selects form (see Selected) and returns its module. Forms 4, 7 and 8
  // also prepare their module.
  IOscMod* SetForm(std::int64_t form);
  // The module of form (form 8 gives the slot-7 module), made if need be.
  IOscMod* Mod(std::int64_t form);
  IOscMod* Current() { return Mod(form); }
  std::int64_t Form() const { return form; }
  // Whether the module of form has been made.
  bool Made(std::int64_t form) const { return osc[slotOf(form)] != nullptr; }
  // Makes a fresh set an LFO set: it starts on the sine, and note-ons no
  // longer restart its white noise.
  void AsLFO();
  // A note-on of note n: the modules whose rate comes from the note number
  // (the Famicom and Game Boy noises, the DPCM player) take it, and the FM
  // voice keys on.
  void NoteOn(std::int64_t n);

  // The concrete modules the channel drives beyond IOscMod, made if need be.
  MOscPulse& Pulse();         // slot 3; made with the white noise it mixes
  MOscNoise& Noise();         // slot 4
  MOscPulse& FcPulse();       // slot 5
  MOscFcNoise& FcNoise();     // slots 7 and 8
  MOscOPM& OPM();             // slot 14

 private:
  static std::size_t slotOf(std::int64_t form);
  std::unique_ptr<IOscMod> make(std::int64_t slot);

  const MOscDefinitions& definitions;
  fmchip::OPM::DrawSource& draws;
  const MOscOPM::Bank* fmStart;
  std::array<std::unique_ptr<IOscMod>, kSlots> osc;
  std::int64_t form = kFirstForm;
  bool lfo = false;
  // The note number of the last note-on, for the rate modules made later.
  std::optional<std::int64_t> noteOn;
};

std::unique_ptr<MOscillator> NewMOscillator(const MOscDefinitions& definitions,
                                            fmchip::OPM::DrawSource& draws,
                                            const MOscOPM::Bank* fmStart = nullptr);

}  // namespace orvello

// One voice's set of oscillator modules, one per form number.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "fmchip/opm/OPM.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"

namespace orvello {

struct MOscDefinitions;

class MOscSine;
class MOscSaw;
class MOscTriangle;
class MOscPulse;
class MOscNoise;
class MOscFcTri;
class MOscFcNoise;
class MOscFcDpcm;
class MOscGbWave;
class MOscGbLNoise;
class MOscGbSNoise;
class MOscWave;

// One voice's set of oscillator modules; the form number (0 .. 14) selects
// one of them. Form 8 has no module of its own: it is the Famicom noise of
// slot 7 switched to short mode. The modules play the piece's definitions
// and the FM chips draw from the render's random stream.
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
  // The module of form (form 8 gives the slot-7 module).
  IOscMod* Mod(std::int64_t form) const;
  IOscMod* Current() const { return Mod(form); }
  std::int64_t Form() const { return form; }
  // For an LFO set: note-ons no longer restart the white noise.
  void AsLFO();

  // The concrete modules the channel drives beyond IOscMod.
  MOscPulse& Pulse() const { return *pulse; }           // slot 3
  MOscNoise& Noise() const { return *noise; }           // slot 4
  MOscPulse& FcPulse() const { return *fcPulse; }       // slot 5
  MOscFcNoise& FcNoise() const { return *fcNoise; }     // slots 7 and 8
  MOscFcDpcm& FcDpcm() const { return *fcDpcm; }        // slot 9
  MOscGbLNoise& GbLNoise() const { return *gbLNoise; }  // slot 11
  MOscGbSNoise& GbSNoise() const { return *gbSNoise; }  // slot 12
  MOscOPM& OPM() const { return *opm; }                 // slot 14

  std::array<std::unique_ptr<IOscMod>, kSlots> osc;
  std::int64_t form = 0;

 private:
  // Gives the slot-3 pulse the slot-4 white noise as its noise source.
  void setNoiseToPulse();

  MOscPulse* pulse = nullptr;
  MOscNoise* noise = nullptr;
  MOscPulse* fcPulse = nullptr;
  MOscFcNoise* fcNoise = nullptr;
  MOscFcDpcm* fcDpcm = nullptr;
  MOscGbLNoise* gbLNoise = nullptr;
  MOscGbSNoise* gbSNoise = nullptr;
  MOscOPM* opm = nullptr;
};

std::unique_ptr<MOscillator> NewMOscillator(const MOscDefinitions& definitions,
                                            fmchip::OPM::DrawSource& draws,
                                            const MOscOPM::Bank* fmStart = nullptr);

}  // namespace orvello

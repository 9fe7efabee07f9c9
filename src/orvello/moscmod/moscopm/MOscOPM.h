// The FM voice, form 14: one channel of the FM chip.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fmchip/opm/OPM.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/MOscMod.h"
#include "orvello/mrandom/MRandom.h"

namespace orvello {

// A render's random stream as its FM chips draw from it. It starts where the
// run-time draws of a fresh process start: after the white-noise table's
// draws and the chips' LFO table's.
class MOscDraws final : public fmchip::OPM::DrawSource {
 public:
  MOscDraws();
  // A stream that starts at from instead.
  explicit MOscDraws(const MRandom& from) : random(from) {}
  std::int64_t Next15() override { return random.NextInt15(); }

 private:
  MRandom random;
};

// Oscillator module of form 14: one voice of a four-operator FM chip. Each
// module owns its chip and plays through the chip's channel 0 only; it plays
// the timbres and the common gain of its piece's bank. The chip is made when
// the module first sounds or is asked about it: a voice tells its FM module
// its expression, velocity, notes and hardware LFO whatever form it plays,
// and until then the module keeps what the chip needs of that (see
// Deferred) and hands it over when it makes the chip, which leaves the chip
// as those calls would have.
class MOscOPM final : public MOscMod {
 public:
  static constexpr std::int64_t kTimbreCount = 128;
  static constexpr std::int64_t kTimbreLength = 55;
  static constexpr std::int64_t kTimberOPM = 0;  // Bank::Define kinds
  static constexpr std::int64_t kTimberOPN = 1;
  static constexpr double kDefaultCommonGain = 14.25;

  // What a piece defines for its FM voices: the timbres (entry 0 the default
  // timbre until the piece defines it) and the common gain.
  class Bank {
   public:
    Bank();
    // The bank before a piece defines anything: the default timbre and gain.
    static const Bank& BuiltIn();
    // Defines timbre index from a definition text (kind 0 OPM form, 1 OPN
    // form) and says whether it did: a definition of too few numbers, an
    // index outside the bank or another kind defines nothing. A number that
    // does not read counts as 0.
    bool Define(std::int64_t index, std::int64_t kind, const std::string& text);
    // Master gain in 0.5 dB steps of the chip, applied from the next timbre
    // selection.
    void SetGain(double g) { gain = g; }
    double Gain() const { return gain; }
    // A copy of the entry (empty when undefined or out of range).
    std::vector<std::int64_t> Timbre(std::int64_t index) const;
    // The entry that selecting timbre n loads: an undefined one loads entry 0.
    const std::vector<std::int64_t>& Selected(std::int64_t n) const;
    // The chip LFO waveform (0 .. 3) that selecting timbre index sets.
    std::int64_t LfoWave(std::int64_t index) const;

   private:
    std::vector<std::vector<std::int64_t>> timbres;
    double gain = kDefaultCommonGain;
  };

  // Builds the FM chip's tables once.
  static void Boot();
  // The fewest numbers a definition of kind needs, and the most it takes
  // (more are left out); 0 for another kind.
  static std::size_t FewestNumbers(std::int64_t kind);
  static std::size_t MostNumbers(std::int64_t kind);
  // The numbers of a definition text as written: the runs between commas,
  // semicolons and white space.
  static std::vector<std::string_view> TimbreTokens(std::string_view text);
  // One of them as a number: a decimal integer with an optional sign;
  // nothing for any other text.
  static std::optional<std::int64_t> TimbreNumber(std::string_view token);
  // The key code and key fraction register values that give frequency f
  // (positive and finite).
  struct KeyCode {
    std::int64_t code;
    std::int64_t fraction;
  };
  static KeyCode KeyCodeOf(double f);
  // A module playing the timbres of bank, its chip drawing from draws; all
  // three must outlive it, and the banks stay as they are (the chip is made
  // from them when the module first sounds). The chip starts with timbre 0
  // and the gain of start: a voice made before its piece's definitions were
  // read (the first track's) starts with the built-in ones.
  MOscOPM(const Bank& bank, fmchip::OPM::DrawSource& draws, const Bank& start);
  MOscOPM(const Bank& bank, fmchip::OPM::DrawSource& draws) : MOscOPM(bank, draws, bank) {}
  ~MOscOPM() override;
  MOscOPM(const MOscOPM&) = delete;
  MOscOPM& operator=(const MOscOPM&) = delete;

  // The chip plays the samples; a new frequency is written as its key code.
  double NextSample() override;
  double NextSampleOfs(std::int64_t ofs) override;
  void Samples(double* out, std::int64_t start, std::int64_t end) override;
  void SetFrequency(double f) override;
  void SetNoteNo(std::int64_t n) override;
  void SetWaveNo(std::int64_t n) override;

  // Voice control used by the channel.
  void NoteOn();
  void NoteOff();
  bool IsPlaying();
  // Lowers the carriers' total levels by 127 - v steps.
  void SetVelocity(std::int64_t v);
  // Amplitude level of the chip: trunc(16384 * x), x the expression gain 0 .. 1.
  void SetExpression(double x);
  // One register write to the module's chip.
  void SetReg(std::int64_t addr, std::int64_t data);
  // Whether the chip has been made.
  bool HasChip() const { return fm != nullptr; }

  // Register shortcuts of the chip LFO and noise.
  void SetWF(std::int64_t w);
  void SetLFRQ(std::int64_t f);
  void SetPMD(std::int64_t d);
  void SetAMD(std::int64_t d);
  void SetPMSAMS(std::int64_t pms, std::int64_t ams);
  void SetNENFRQ(std::int64_t ne, std::int64_t nfrq);
  void SetOpMask(std::int64_t m);

  // The chip and what it was given (each makes the chip).
  fmchip::OPM* Fm() { return &chip(); }
  std::int64_t OpMask() {
    chip();
    return opMask;
  }
  std::int64_t Al() {
    chip();
    return al;
  }
  std::int64_t Velocity() const { return velocity; }

 private:
  // The hardware LFO registers a voice sets before its chip is made, each
  // kept as its last write; they are independent of one another.
  enum Deferred { kDeferWave, kDeferFreq, kDeferPmd, kDeferAmd, kDeferModSens, kDeferred };

  // The chip, made on first need. Until then no operator has run, so the
  // chip's state after the calls kept comes down to their last values: the
  // total levels of the last velocity, the last write of each LFO register,
  // the last expression, and the key of the last note-on and note-off (each
  // key-on of an operator that has never run leaves the state the first one
  // left, as the timbre cannot change before the chip is made).
  fmchip::OPM& chip();
  void lfoRegister(Deferred which, std::int64_t addr, std::int64_t data);
  void loadTimbre(const std::vector<std::int64_t>& v);
  void setTL(std::int64_t slot, std::int64_t level);
  // Key fraction and key code registers of channel 0 for frequency f.
  void writeKeyCode(double f);

  const Bank* bank;
  const Bank* start;
  fmchip::OPM::DrawSource* draws;
  std::unique_ptr<fmchip::OPM> fm;
  struct Write {
    std::int64_t addr;
    std::int64_t data;
  };
  std::optional<Write> deferred[kDeferred];
  std::optional<double> deferredExpression;
  bool deferredKeyOn = false;   // a note-on came before the chip
  bool deferredKeyOff = false;  // and a note-off after the last one
  double oneSample[1] = {0.0};
  std::int64_t opMask = 15;
  std::int64_t velocity = 127;
  std::int64_t al = 0;
  std::int64_t tl[4] = {0, 0, 0, 0};
};

std::unique_ptr<MOscOPM> NewMOscOPM(const MOscOPM::Bank& bank, fmchip::OPM::DrawSource& draws,
                                    const MOscOPM::Bank& start);
std::unique_ptr<MOscOPM> NewMOscOPM(const MOscOPM::Bank& bank, fmchip::OPM::DrawSource& draws);

}  // namespace orvello

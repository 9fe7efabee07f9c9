// Register-level model of the FM chip.
#pragma once

#include <cstdint>
#include <memory>

#include "fmchip/channel4/Channel4.h"
#include "fmchip/chip/Chip.h"

namespace fmchip {

// Register-level model of the FM chip as one voice plays it: channel 0 of
// its eight four-operator channels, and what the channels share (the LFO,
// the noise, master volume and expression gain). Registers keep the chip's
// addresses; writes to the other seven channels are ignored, since a voice
// only ever keys and hears channel 0, and so are writes to the timers
// (0x10-0x14), which nothing clocks: no voice writes them.
class OPM {
 public:
  static constexpr std::int64_t kChannels = 8;  // channels the registers address
  static constexpr std::int64_t kClock = 3580000;
  static constexpr std::int64_t kRate = 44100;
  static constexpr std::int64_t kUnity = 16384;  // gain 1.0 of fmvolume and amplevel
  static constexpr std::int64_t kLfoWaves = 4;
  static constexpr std::int64_t kLfoWaveLength = 512;
  static constexpr std::int64_t kLfoNoise = 3;

  // Register addresses (c = channel 0..7, s = register slot 0..3).
  static constexpr std::int64_t kRegTest = 0x01;      // bit 1: LFO reset and hold
  static constexpr std::int64_t kRegKeyOn = 0x08;     // bits 3-6 operators 1-4, bits 0-2 channel
  static constexpr std::int64_t kRegNoise = 0x0F;     // bit 7 enable, bits 0-4 frequency
  static constexpr std::int64_t kRegLfoFreq = 0x18;   // bits 4-7 exponent, bits 0-3 mantissa
  static constexpr std::int64_t kRegLfoDepth = 0x19;  // bit 7: 1 PMD, 0 AMD; bits 0-6 depth
  static constexpr std::int64_t kRegLfoWave = 0x1B;   // bits 0-1 waveform
  static constexpr std::int64_t kRegConnect = 0x20;   // + c: bits 6-7 pan, 3-5 FB, 0-2 AL
  static constexpr std::int64_t kRegKeyCode = 0x28;   // + c: bits 4-6 block, 0-3 note code
  static constexpr std::int64_t kRegKeyFraction = 0x30;  // + c: bits 2-7 fraction
  static constexpr std::int64_t kRegModSens = 0x38;   // + c: bits 4-6 PMS, 0-1 AMS
  static constexpr std::int64_t kRegDtMul = 0x40;     // + 8s + c: bits 4-6 DT1, 0-3 MUL
  static constexpr std::int64_t kRegTl = 0x60;        // bits 0-6 total level
  static constexpr std::int64_t kRegKsAr = 0x80;      // bits 6-7 KS, 0-4 AR
  static constexpr std::int64_t kRegAmeDr = 0xA0;     // bit 7 AME, 0-4 DR
  static constexpr std::int64_t kRegDt2Sr = 0xC0;     // bits 6-7 DT2, 0-4 SR
  static constexpr std::int64_t kRegSlRr = 0xE0;      // bits 4-7 SL, 0-3 RR
  static constexpr std::int64_t kRegCount = 256;

  // A bit field of a register byte: Read(v) = (v >> shift) & (2^width - 1).
  struct Field {
    int shift;
    int width;
    constexpr std::int64_t Read(std::int64_t v) const {
      return (v >> shift) & ((std::int64_t{1} << width) - 1);
    }
  };
  // The fields the registers above are decoded with.
  static constexpr Field kTestLfoHold{1, 1};
  static constexpr Field kKeyOnOperators{3, 4};
  static constexpr Field kKeyOnChannel{0, 3};
  static constexpr Field kLfoExponent{4, 4};
  static constexpr Field kLfoMantissa{0, 4};
  static constexpr Field kLfoDepthIsPm{7, 1};
  static constexpr Field kLfoDepth{0, 7};
  static constexpr Field kLfoWaveform{0, 2};
  static constexpr Field kConnectPan{6, 2};
  static constexpr Field kConnectFeedback{3, 3};
  static constexpr Field kConnectAlgorithm{0, 3};
  static constexpr Field kDetune1{4, 3};
  static constexpr Field kMultiple{0, 4};
  static constexpr Field kTotalLevel{0, 7};
  static constexpr Field kKeyScale{6, 2};
  static constexpr Field kAttackRate{0, 5};
  static constexpr Field kAmEnable{7, 1};
  static constexpr Field kDecayRate{0, 5};
  static constexpr Field kDetune2{6, 2};
  static constexpr Field kSustainRate{0, 5};
  static constexpr Field kSustainLevel{4, 4};
  static constexpr Field kReleaseRate{0, 4};

  static const std::int64_t sustainLevelTable[16];
  static const std::int64_t feedbackTable[8];
  static const std::int64_t slotTable[4];

  // The integer draws the chip takes (the noise LFO and its table row). The
  // chip keeps no generator of its own: its owner hands each chip the source
  // it draws from, so that the chip's draws and the owner's come in one
  // sequence.
  class DrawSource {
   public:
    // The next draw, 0 ... 32767.
    virtual std::int64_t Next15() = 0;

   protected:
    ~DrawSource() = default;
  };
  // Draws the table row takes from its source.
  static constexpr std::int64_t kLfoTableDraws = kLfoWaveLength / 4;

  // Builds the LFO waveform tables once, before the first chip is made; the
  // noise row takes kLfoTableDraws draws from source on the first call.
  static void BuildTables(DrawSource& source);
  static std::int64_t LfoWaveAm(std::int64_t w, std::int64_t c);
  static std::int64_t LfoWavePm(std::int64_t w, std::int64_t c);

  // A chip whose noise LFO draws from draws (which must outlive it).
  explicit OPM(DrawSource& draws);
  OPM(const OPM&) = delete;
  OPM& operator=(const OPM&) = delete;

  bool Initialize(std::int64_t clock, std::int64_t rate);
  void RebuildTimeTable();
  void Reset();
  void SetReg(std::int64_t addr, std::int64_t data);
  // Master gain in 0.5 dB steps, at most 20; -192 and below is silence.
  void SetVolume(std::int64_t db);
  void SetExpression(double x);
  // Bit 0 mutes channel 0.
  void SetChannelMask(std::int64_t mask);
  // Whether a carrier of channel 0 is sounding.
  bool IsOn() const;
  // Writes count mono samples of channel 0 into samples[start ..].
  void Mix(double* samples, std::int64_t start, std::int64_t count);

  std::int64_t fmvolume = 0;
  std::int64_t amplevel = kUnity;
  std::int64_t clock = 0;
  std::int64_t rate = 0;
  std::int64_t pcmrate = 0;
  std::int64_t pmd = 0;
  std::int64_t amd = 0;
  std::int64_t lfo_count_ = 0;
  std::int64_t lfo_count_diff_ = 0;
  std::int64_t lfo_step_ = 0;
  std::int64_t lfo_count_prev_ = -1;
  std::int64_t lfowaveform = 0;
  std::int64_t rateratio = 0;
  std::int64_t noise = 0;
  std::int64_t noisecount = 0;
  std::int64_t noisedelta = 0;
  std::int64_t lfofreq = 0;
  std::int64_t reg01 = 0;
  // Channel 0's key code, key fraction and output bits (register 0x20).
  std::int64_t kc = 0;
  std::int64_t kf = 0;
  std::int64_t pan = 0;
  std::unique_ptr<Chip> chip;
  std::int64_t buf[4] = {0, 0, 0, 0};
  Channel4 ch;  // channel 0
  DrawSource* draws;

 private:
  // An operator register (0x40 and up) of channel 0.
  void setParameter(std::int64_t addr, std::int64_t data);
  void lfoStep();
};

std::unique_ptr<OPM> NewOPM(OPM::DrawSource& draws);

}  // namespace fmchip

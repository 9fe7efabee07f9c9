// The FM chip's registers, LFO, noise and mixing.
#include "fmchip/opm/OPM.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "fmchip/jaggarray/JaggArray.h"
#include "orvello/mmath/MMath.h"

namespace fmchip {

// Turns register writes into the settings of one four-operator channel and renders that channel as
// mono samples. SetReg decodes a byte and passes it to the channel, to one of its operators
// through setParameter, or to the LFO fields. Mix prepares the channel once per call, then steps
// the LFO and applies the two gains for every sample. The wave tables are shared between chips, so
// BuildTables must run before the first constructor. Initialize comes next, because it sets the
// ratio that scales the LFO speed.
const std::int64_t OPM::sustainLevelTable[16] = {0,  4,  8,  12, 16, 20, 24, 28,
                                                 32, 36, 40, 44, 48, 52, 56, 124};
const std::int64_t OPM::feedbackTable[8] = {31, 7, 6, 5, 4, 3, 2, 1};
// Register slot -> operator index: the register blocks run operators 1, 3, 2, 4.
const std::int64_t OPM::slotTable[4] = {0, 2, 1, 3};

namespace {

using orvello::MMath;

constexpr std::int64_t kChannelMask = 7;  // register address bits 0-2: the channel
constexpr std::int64_t kDepthIsPm = 0x80;      // register 0x19 bit 7: the depth is PMD
constexpr std::int64_t kNoiseSeed = 12345;
constexpr std::int64_t kSilentDb = -192;
constexpr std::int64_t kMaxDb = 20;
constexpr std::int64_t kLfoStepsPerCount = 8;  // lfo_count_ advances every 8 samples
// The index takes 256 even values, 0 to 510, so one wave cycle is 512 << 15 = 2^24 counts.
constexpr std::int64_t kLfoIndexShift = 15;    // lfo_count_ -> even wave index
constexpr std::int64_t kLfoIndexMask = 0x1FE;
constexpr std::int64_t kLfoNoiseShift = 17;    // a new noise value per 2^17 counts
constexpr std::int64_t kGainShift = 14;
constexpr double kOutputScale = 1.0 / 8192.0;  // full carrier level is 1.0

JaggArray::Table2 lfoWaveAm;
JaggArray::Table2 lfoWavePm;
std::once_flag lfoWavesBuilt;
std::atomic<bool> lfoWavesReady{false};

// The value of a noise draw: the table's noise row and the noise LFO's.
std::int64_t noiseRow(OPM::DrawSource& source) { return (source.Next15() / 17) & 255; }

void buildLfoWaves(OPM::DrawSource& source) {
  lfoWaveAm = JaggArray::I2(OPM::kLfoWaves, OPM::kLfoWaveLength);
  lfoWavePm = JaggArray::I2(OPM::kLfoWaves, OPM::kLfoWaveLength);
  std::int64_t r = 0;
  for (std::int64_t c = 0; c < OPM::kLfoWaveLength; ++c) {
    // Saw.
    lfoWaveAm[0][c] = 255 - c / 2;
    // Rotated by half a cycle so that the pitch wave starts at its centre: c = 0 gives p = 0, c =
    // 254 gives 127 and c = 256 gives -128.
    std::int64_t p = ((c + 256) & 511) / 2 - 128;
    // -p - 1 flips the wave yet stays within -128..127, which a plain -p would not for p = -128.
    lfoWavePm[0][c] = -p - 1;
    // Square.
    lfoWaveAm[1][c] = c < 256 ? 255 : 0;
    p = c < 256 ? 127 : -128;
    lfoWavePm[1][c] = -p - 1;
    // Triangle.
    lfoWaveAm[2][c] = c < 256 ? 255 - c : c - 256;
    const std::int64_t x = (c + 128) & 511;
    p = x < 256 ? x - 128 : 383 - x;
    lfoWavePm[2][c] = -p - 1;
    // Noise: a new value every fourth entry (never read; the noise LFO draws
    // at run time, but the draws here still advance the shared source).
    if ((c & 3) == 0) r = noiseRow(source);
    lfoWaveAm[3][c] = r;
    p = r - 128;
    lfoWavePm[3][c] = -p - 1;
  }
}

}  // namespace

void OPM::BuildTables(DrawSource& source) {
  // Later calls take no draws from their source. If building throws, call_once leaves the flag
  // unset and the next call tries again.
  std::call_once(lfoWavesBuilt, [&source] {
    buildLfoWaves(source);
    lfoWavesReady.store(true, std::memory_order_release);
  });
}

std::int64_t OPM::LfoWaveAm(std::int64_t w, std::int64_t c) { return lfoWaveAm[w][c]; }

std::int64_t OPM::LfoWavePm(std::int64_t w, std::int64_t c) { return lfoWavePm[w][c]; }

OPM::OPM(DrawSource& source) : chip(NewChip()), draws(&source) {
  // The acquire pairs with the release in BuildTables, so a thread that never called BuildTables
  // itself still sees finished tables.
  if (!lfoWavesReady.load(std::memory_order_acquire)) {
    throw std::logic_error("fmchip::OPM: a chip made before its tables (OPM::BuildTables)");
  }
  // The channel gets a raw pointer. chip is declared before ch, so it is destroyed after it.
  ch.SetChip(chip.get());
  ch.SetType(1);
}

std::unique_ptr<OPM> NewOPM(OPM::DrawSource& draws) { return std::make_unique<OPM>(draws); }

bool OPM::Initialize(std::int64_t c, std::int64_t r) {
  clock = c;
  pcmrate = r;
  rate = r;
  // Must precede Reset, whose write to register 0x18 computes lfo_count_diff_ from rateratio.
  RebuildTimeTable();
  Reset();
  SetVolume(0);
  SetChannelMask(0);
  return true;
}

void OPM::RebuildTimeTable() {
  const std::int64_t p = clock / 64;
  // Adding rate / 2 rounds to nearest: clock 3580000 gives p = 55937, and at rate 44100 the ratio
  // is 162.
  rateratio = (p * 128 + rate / 2) / rate;
  if (rateratio != chip->Ratio()) chip->SetRatio(rateratio);
}

void OPM::Reset() {
  for (std::int64_t a = 0; a < kRegCount; ++a) SetReg(a, 0);
  // The loop's zero write cleared only amd, as bit 7 picks which depth the register sets. This
  // second write clears pmd.
  SetReg(kRegLfoDepth, kDepthIsPm);
  noise = kNoiseSeed;
  noisecount = 0;
  ch.Reset();
}

void OPM::SetVolume(std::int64_t db) {
  if (db > kMaxDb) db = kMaxDb;
  if (db > kSilentDb) {
    // Dividing by 40 makes db count half decibels: 0 gives 16384, and -40 (-20 dB) gives 1638.
    fmvolume = static_cast<std::int64_t>(static_cast<double>(kUnity) *
                                         MMath::Pow(10.0, static_cast<double>(db) / 40.0));
  } else {
    fmvolume = 0;
  }
}

void OPM::SetExpression(double x) {
  amplevel = static_cast<std::int64_t>(static_cast<double>(kUnity) * x);
}

void OPM::SetChannelMask(std::int64_t mask) { ch.Mute((mask & 1) != 0); }

bool OPM::IsOn() const {
  const Operator* op = ch.Op;
  // The operators tested are the algorithm's carriers. Modulators don't count, so a channel with
  // only a modulator on reports false.
  switch (ch.Algorithm()) {
    case 0:
    case 1:
    case 2:
    case 3:
      return op[3].IsOn();
    case 4:
      return op[1].IsOn() || op[3].IsOn();
    case 5:
    case 6:
      return op[1].IsOn() || op[2].IsOn() || op[3].IsOn();
    default:
      return op[0].IsOn() || op[1].IsOn() || op[2].IsOn() || op[3].IsOn();
  }
}

void OPM::SetReg(std::int64_t addr, std::int64_t data) {
  if (addr < 0 || addr >= kRegCount) return;
  const std::int64_t v = data;
  switch (addr) {
    case kRegTest:
      if (kTestLfoHold.Read(v) != 0) {
        lfo_count_ = 0;
        // With -1 here the next noise step sees a changed value and draws at once.
        lfo_count_prev_ = -1;
      }
      reg01 = v;
      return;
    case kRegKeyOn: {
      if (kKeyOnChannel.Read(v) != 0) return;
      // Bits 3-6 become a mask in bits 0-3: 0x78 passes 15, all four operators, and 0 passes none.
      ch.KeyControl(kKeyOnOperators.Read(v));
      return;
    }
    case kRegNoise:
      noisedelta = v;
      noisecount = 0;
      return;
    case kRegLfoFreq:
      lfofreq = v;
      // Mantissa 16..31, exponent 0..15 (the register's top four bits).
      lfo_count_diff_ = rateratio * (16 + kLfoMantissa.Read(v)) * 32 /
                        (std::int64_t{1} << (15 - kLfoExponent.Read(v)));
      return;
    case kRegLfoDepth:
      if (kLfoDepthIsPm.Read(v) != 0) {
        pmd = kLfoDepth.Read(v);
      } else {
        amd = kLfoDepth.Read(v);
      }
      return;
    case kRegLfoWave:
      lfowaveform = kLfoWaveform.Read(v);
      return;
    default:
      break;
  }
  // From here on the register belongs to the channel of its low bits.
  if (addr < kRegConnect || (addr & kChannelMask) != 0) return;
  // Each test gives only the upper end of a block and relies on the earlier ones for the lower, so
  // the order must stay ascending.
  if (addr < kRegKeyCode) {
    ch.SetFB(feedbackTable[kConnectFeedback.Read(v)]);
    ch.SetAlgorithm(kConnectAlgorithm.Read(v));
    pan = kConnectPan.Read(v);
  } else if (addr < kRegKeyFraction) {
    kc = v;
    ch.SetKCKF(kc, kf);
  } else if (addr < kRegModSens) {
    kf = v >> 2;  // the fraction is bits 2-7; the register keeps what is above
    ch.SetKCKF(kc, kf);
  } else if (addr < kRegDtMul) {
    // PMS (bits 4-6) lands in bits 0-2, AMS (bits 0-1) in bits 4-5.
    ch.SetMS((v >> 4) | (v << 4));
  } else {
    setParameter(addr, v);
  }
}

void OPM::setParameter(std::int64_t addr, std::int64_t v) {
  // Address bits 3-4 are the slot and bits 5-7 the register block: 0x88 is slot 1 of KS/AR, which
  // reaches Op[2].
  Operator& op = ch.Op[slotTable[(addr >> 3) & 3]];
  switch (addr >> 5) {
    case kRegDtMul >> 5:
      op.SetDT(kDetune1.Read(v));
      op.SetMULTI(kMultiple.Read(v));
      break;
    case kRegTl >> 5:
      op.SetTL(kTotalLevel.Read(v));
      break;
    case kRegKsAr >> 5:
      op.SetKS(kKeyScale.Read(v));
      // Doubling brings the five-bit rates to 0..62. The four-bit release rate becomes 4r + 2, so
      // it runs from 2 to 62 and is never 0.
      op.SetAR(kAttackRate.Read(v) * 2);
      break;
    case kRegAmeDr >> 5:
      op.SetDR(kDecayRate.Read(v) * 2);
      op.SetAMON(kAmEnable.Read(v) != 0);
      break;
    case kRegDt2Sr >> 5:
      op.SetSR(kSustainRate.Read(v) * 2);
      op.SetDT2(kDetune2.Read(v));
      break;
    case kRegSlRr >> 5:
      op.SetSL(sustainLevelTable[kSustainLevel.Read(v)]);
      op.SetRR(kReleaseRate.Read(v) * 4 + 2);
      break;
    default:
      break;
  }
}

// Runs once per sample in Mix; kept small enough there to be inlined.
inline void OPM::lfoStep() {
  if (lfowaveform != kLfoNoise) {
    const std::int64_t c = (lfo_count_ >> kLfoIndexShift) & kLfoIndexMask;
    // Pitch modulation is centred on 128, so depth 0 gives 128. At depth 127 the wave's -128..127
    // becomes 1..254.
    chip->Pml_ = (lfoWavePm[lfowaveform][c] * pmd / 128 + 128) & 255;
    chip->Aml_ = (lfoWaveAm[lfowaveform][c] * amd / 128) & 255;
  } else if ((lfo_count_ >> kLfoNoiseShift) != (lfo_count_prev_ >> kLfoNoiseShift)) {
    const std::int64_t r = noiseRow(*draws);
    chip->Pml_ = ((r - 128) * pmd / 128 + 128) & 255;
    chip->Aml_ = (r * amd / 128) & 255;
  }
  lfo_count_prev_ = lfo_count_;
  lfo_step_ += 1;
  if (lfo_step_ % kLfoStepsPerCount == 0) lfo_count_ += lfo_count_diff_;
}

void OPM::Mix(double* samples, std::int64_t start, std::int64_t count) {
  const std::int64_t prepared = ch.Prepare();
  const std::int64_t end = start + count;
  // A channel with no operator on is silent, and its LFO stands still.
  if ((prepared & Channel4::kPrepareKeyed) == 0) {
    for (std::int64_t i = start; i < end; ++i) samples[i] = 0.0;
    return;
  }
  const bool withLfo =
      kTestLfoHold.Read(reg01) == 0 && (prepared & Channel4::kPrepareLfo) != 0;
  Channel4& c0 = ch;
  const std::int64_t vol = fmvolume;
  const std::int64_t amp = amplevel;
  std::int64_t* work = buf;
  if (withLfo) {
    for (std::int64_t i = start; i < end; ++i) {
      lfoStep();
      const std::int64_t d = c0.CalcL(work);
      // Each shift removes one gain's factor of 16384, so at unity gains a d of 8192 comes out as
      // 1.0.
      samples[i] = static_cast<double>((((d * vol) >> kGainShift) * amp) >> kGainShift) *
                   kOutputScale;
    }
  } else {
    for (std::int64_t i = start; i < end; ++i) {
      // Stepped even though Calc is used, so the LFO's phase and its noise draws advance as they
      // do in the other loop.
      lfoStep();
      const std::int64_t d = c0.Calc(work);
      samples[i] = static_cast<double>((((d * vol) >> kGainShift) * amp) >> kGainShift) *
                   kOutputScale;
    }
  }
}

}  // namespace fmchip

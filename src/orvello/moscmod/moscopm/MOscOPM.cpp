// The FM voice: the timbre bank and its parsing, the render's draws, and the chip it plays through.
#include "orvello/moscmod/moscopm/MOscOPM.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

#include "fmchip/opm/OPM.h"
#include "orvello/mmath/MMath.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mrandom/MRandom.h"

namespace orvello {

namespace {

using TimbreList = std::vector<std::int64_t>;

// Positions in a timbre list.
constexpr std::int64_t kPosAL = 0;
constexpr std::int64_t kPosFB = 1;
constexpr std::int64_t kOpBlock[4] = {2, 13, 24, 35};  // operators 1..4
constexpr std::int64_t kOpAR = 0;
constexpr std::int64_t kOpDR = 1;
constexpr std::int64_t kOpSR = 2;
constexpr std::int64_t kOpRR = 3;
constexpr std::int64_t kOpSL = 4;
constexpr std::int64_t kOpTL = 5;
constexpr std::int64_t kOpKS = 6;
constexpr std::int64_t kOpML = 7;
constexpr std::int64_t kOpDT1 = 8;
constexpr std::int64_t kOpDT2 = 9;
constexpr std::int64_t kOpAME = 10;
constexpr std::int64_t kOpLength = 11;
constexpr std::int64_t kPosOPMASK = 46;
constexpr std::int64_t kPosWF = 47;
constexpr std::int64_t kPosLFRQ = 48;
constexpr std::int64_t kPosPMD = 49;
constexpr std::int64_t kPosAMD = 50;
constexpr std::int64_t kPosPMS = 51;
constexpr std::int64_t kPosAMS = 52;
constexpr std::int64_t kPosNE = 53;
constexpr std::int64_t kPosNFRQ = 54;
constexpr std::int64_t kDefaultOpMask = 15;

// Fewest tokens a definition needs: more than these.
constexpr std::size_t kMinTokensOPM = 45;
constexpr std::size_t kMinTokensOPN = 41;
constexpr std::size_t kOPNOperatorTokens = 10;  // an OPN operator has no DT2
constexpr std::size_t kOPNTailToken = 42;       // first token after the operators
// Positions after the operators: OPMASK .. NFRQ, which both forms end with.
constexpr std::size_t kTailPositions = 9;

// Register slot of operators 1..4 (the chip's register blocks run 1, 3, 2, 4).
constexpr std::int64_t kSlot[4] = {0, 2, 1, 3};
constexpr std::int64_t kSlotStride = 8;
// Per algorithm, bit 3 + i marks operator i + 1 as a carrier.
constexpr std::int64_t kCarrierTable[8] = {0x40, 0x40, 0x40, 0x40, 0x50, 0x70, 0x70, 0x78};
constexpr std::int64_t kCarrierShift = 3;
// Pitch class C .. B -> the chip's note code.
constexpr std::int64_t kNoteCodeTable[12] = {14, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13};

constexpr std::int64_t kChannel = 0;
constexpr std::int64_t kBothOutputs = 0xC0;  // register 0x20 bits 6-7
constexpr std::int64_t kKeyOpShift = 3;      // register 0x08 bits 3-6
constexpr std::int64_t kLfoReset = 0x02;     // register 0x01 bit 1
constexpr std::int64_t kPmdFlag = 0x80;      // register 0x19 bit 7
constexpr std::int64_t kLfoWaveMask = 0x03;  // register 0x1B bits 0-1
constexpr std::int64_t kKeyFractionShift = 2;
constexpr std::int64_t kOctaveShift = 4;
constexpr double kA4 = 440.0;
constexpr double kA4Cents = 5700.0;  // note 57 is 440 Hz on this scale; 60 is a C

constexpr std::int64_t kDefaultTimbre[MOscOPM::kTimbreLength] = {
    4,  5,                                 // AL, FB
    31, 5,  0, 0, 0,  23, 1, 1, 3, 0, 0,   // operator 1
    20, 10, 3, 7, 8,  0,  1, 1, 3, 0, 0,   // operator 2
    31, 3,  0, 0, 0,  25, 1, 1, 7, 0, 0,   // operator 3
    31, 12, 3, 7, 10, 2,  1, 1, 7, 0, 0,   // operator 4
    15, 0,  0, 0, 0,  0,  0, 0, 0,         // OPMASK, WF .. NFRQ
};

// The chip volume of a common gain: whole steps toward zero, a gain past the
// 64-bit range at its end (the chip holds it to its loudest or silent).
std::int64_t gainSteps(double gain) { return MNumeric::TruncSat(gain); }

TimbreList defaults() {
  TimbreList t(MOscOPM::kTimbreLength, 0);
  t[kPosOPMASK] = kDefaultOpMask;
  return t;
}

bool isSeparator(char c) {
  // Comma, semicolon and white space (space, tab, CR, LF, form feed).
  return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::int64_t parseInt(std::string_view tok) { return MOscOPM::TimbreNumber(tok).value_or(0); }

std::int64_t clampTL(std::int64_t level) { return std::clamp<std::int64_t>(level, 0, 127); }

}  // namespace

MOscDraws::MOscDraws() : random(MRandom::AfterNoiseTable()) {
  random.Discard(fmchip::OPM::kLfoTableDraws);
}

void MOscOPM::Boot() {
  static std::once_flag booted;
  std::call_once(booted, [] {
    // The table's draws come first, from the stream's constant start.
    MOscDraws table(MRandom::AfterNoiseTable());
    fmchip::OPM::BuildTables(table);
    fmchip::Operator::makeTable();
  });
}

MOscOPM::Bank::Bank() : timbres(kTimbreCount) {
  timbres[0] = TimbreList(std::begin(kDefaultTimbre), std::end(kDefaultTimbre));
}

const MOscOPM::Bank& MOscOPM::Bank::BuiltIn() {
  static const Bank builtIn;
  return builtIn;
}

// Runs of separators become one comma, leading and trailing ones go, and the
// text splits at the commas: that is every maximal run of other characters.
std::vector<std::string_view> MOscOPM::TimbreTokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSeparator(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !isSeparator(text[i])) ++i;
    if (i > begin) out.push_back(text.substr(begin, i - begin));
  }
  return out;
}

std::optional<std::int64_t> MOscOPM::TimbreNumber(std::string_view tok) {
  std::string_view digits = tok;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t v = 0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const bool signOk = !(tok.size() > 1 && tok[0] == '+' && tok[1] == '-');
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (signOk && ec == std::errc() && ptr == last && !digits.empty()) return v;
  return std::nullopt;
}

std::size_t MOscOPM::FewestNumbers(std::int64_t kind) {
  return kind == kTimberOPM ? kMinTokensOPM + 1 : kind == kTimberOPN ? kMinTokensOPN + 1 : 0;
}

std::size_t MOscOPM::MostNumbers(std::int64_t kind) {
  return kind == kTimberOPM   ? static_cast<std::size_t>(kTimbreLength)
         : kind == kTimberOPN ? kOPNTailToken + kTailPositions
                              : 0;
}

bool MOscOPM::Bank::Define(std::int64_t index, std::int64_t kind, const std::string& text) {
  if (index < 0 || index >= kTimbreCount) return false;
  const std::vector<std::string_view> tok = TimbreTokens(text);
  TimbreList t = defaults();
  if (kind == kTimberOPM && tok.size() > kMinTokensOPM) {
    const std::size_t n = std::min(tok.size(), static_cast<std::size_t>(kTimbreLength));
    for (std::size_t p = 0; p < n; ++p) t[p] = parseInt(tok[p]);
  } else if (kind == kTimberOPN && tok.size() > kMinTokensOPN) {
    t[kPosAL] = parseInt(tok[0]);
    t[kPosFB] = parseInt(tok[1]);
    std::size_t next = 2;
    for (const std::int64_t block : kOpBlock) {
      for (std::int64_t k = 0; k < kOpLength; ++k) {
        if (k == kOpDT2) continue;  // stays 0
        t[block + k] = parseInt(tok[next++]);
      }
    }
    static_assert(kOPNOperatorTokens * 4 + 2 == kOPNTailToken);
    static_assert(kPosOPMASK + kTailPositions == kTimbreLength);
    for (std::size_t p = kPosOPMASK, k = kOPNTailToken;
         p < static_cast<std::size_t>(kTimbreLength) && k < tok.size(); ++p, ++k) {
      t[p] = parseInt(tok[k]);
    }
  } else {
    return false;
  }
  timbres[static_cast<std::size_t>(index)] = std::move(t);
  return true;
}

std::vector<std::int64_t> MOscOPM::Bank::Timbre(std::int64_t index) const {
  if (index < 0 || index >= kTimbreCount) return {};
  return timbres[static_cast<std::size_t>(index)];
}

const std::vector<std::int64_t>& MOscOPM::Bank::Selected(std::int64_t n) const {
  const TimbreList& entry =
      timbres[static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, kTimbreCount - 1))];
  return entry.empty() ? timbres[0] : entry;
}

std::int64_t MOscOPM::Bank::LfoWave(std::int64_t n) const {
  const TimbreList& entry = Selected(n);
  return static_cast<std::size_t>(kPosWF) < entry.size() ? entry[kPosWF] & kLfoWaveMask : 0;
}

MOscOPM::MOscOPM(const Bank& b, fmchip::OPM::DrawSource& d, const Bank& s)
    : bank(&b), start(&s), draws(&d) {
  Boot();
}

fmchip::OPM& MOscOPM::chip() {
  if (fm) return *fm;
  fm = fmchip::NewOPM(*draws);
  // The chip keeps its own rate constant; it must be the engine's.
  static_assert(fmchip::OPM::kRate == MUnits::kSampleRate);
  fm->Initialize(fmchip::OPM::kClock, fmchip::OPM::kRate);
  fm->Reset();
  opMask = kDefaultOpMask;
  // Timbre 0 and the gain of start, as SetWaveNo(0) selects them of the bank.
  fm->SetVolume(gainSteps(start->Gain()));
  loadTimbre(start->Selected(0));
  // The stored 440 Hz never reached the chip (it had key code 0 after its
  // reset), and SetFrequency skips an unchanged frequency: write it now so
  // that a first note of exactly 440 Hz has its pitch.
  writeKeyCode(MOscMod::Frequency());
  // What the module was told before, over the timbre's own LFO settings.
  for (const std::optional<Write>& w : deferred) {
    if (w) fm->SetReg(w->addr, w->data);
  }
  if (deferredExpression) fm->SetExpression(*deferredExpression);
  if (deferredKeyOn) NoteOn();
  if (deferredKeyOff) NoteOff();
  return *fm;
}

void MOscOPM::lfoRegister(Deferred which, std::int64_t addr, std::int64_t data) {
  if (fm) {
    fm->SetReg(addr, data);
  } else {
    deferred[which] = Write{addr, data};
  }
}

MOscOPM::~MOscOPM() = default;

std::unique_ptr<MOscOPM> NewMOscOPM(const MOscOPM::Bank& bank, fmchip::OPM::DrawSource& draws,
                                    const MOscOPM::Bank& start) {
  return std::make_unique<MOscOPM>(bank, draws, start);
}

std::unique_ptr<MOscOPM> NewMOscOPM(const MOscOPM::Bank& bank, fmchip::OPM::DrawSource& draws) {
  return NewMOscOPM(bank, draws, bank);
}

double MOscOPM::NextSample() {
  chip().Mix(oneSample, 0, 1);
  return oneSample[0];
}

double MOscOPM::NextSampleOfs(std::int64_t /*ofs*/) { return NextSample(); }

void MOscOPM::Samples(double* out, std::int64_t start, std::int64_t end) {
  if (start >= end) return;
  chip().Mix(out, start, end - start);
}

void MOscOPM::SetFrequency(double f) {
  if (f == MOscMod::Frequency()) return;
  chip();
  MOscMod::SetFrequency(f);
  writeKeyCode(f);
}

MOscOPM::KeyCode MOscOPM::KeyCodeOf(double f) {
  const auto n = MNumeric::TruncSatPhase(kA4Cents + 1200.0 * MMath::Log2(f / kA4) + 0.5);
  const std::int64_t q = n / 100;
  const std::int64_t r = n - 100 * q;
  const std::int64_t octave = (q - 1) / 12;
  // The note within its octave, 0 to 11 even for a pitch far below any
  // octave the chip has.
  const std::int64_t code = kNoteCodeTable[((q + 1200) % 12 + 12) % 12];
  const auto fraction = static_cast<std::int64_t>(0.5 + static_cast<double>(r) * 64.0 / 100.0);
  return {(octave << kOctaveShift) | code, fraction << kKeyFractionShift};
}

void MOscOPM::writeKeyCode(double f) {
  // log2 of a frequency that is not positive has no pitch; keep the last one.
  if (!(f > 0.0) || !std::isfinite(f)) return;
  const KeyCode k = KeyCodeOf(f);
  SetReg(fmchip::OPM::kRegKeyFraction + kChannel, k.fraction);
  SetReg(fmchip::OPM::kRegKeyCode + kChannel, k.code);
}

void MOscOPM::SetNoteNo(std::int64_t /*n*/) { NoteOn(); }

void MOscOPM::SetWaveNo(std::int64_t n) {
  chip().SetVolume(gainSteps(bank->Gain()));
  loadTimbre(bank->Selected(n));
}

void MOscOPM::loadTimbre(const std::vector<std::int64_t>& v) {
  using fmchip::OPM;
  al = v[kPosAL] & 7;
  // A field is masked before it is shifted into its register: the same bits
  // for any value a definition holds, and no shift out of range.
  SetReg(OPM::kRegConnect + kChannel, ((v[kPosFB] & 7) << 3) | (v[kPosAL] & 7) | kBothOutputs);
  for (std::int64_t i = 0; i < 4; ++i) {
    const std::int64_t s = kSlot[i] * kSlotStride + kChannel;
    const std::int64_t* op = v.data() + kOpBlock[i];
    SetReg(OPM::kRegDtMul + s, ((op[kOpDT1] & 7) << 4) | (op[kOpML] & 15));
    tl[i] = op[kOpTL];
    setTL(kSlot[i], op[kOpTL]);
    SetReg(OPM::kRegKsAr + s, ((op[kOpKS] & 3) << 6) | (op[kOpAR] & 31));
    SetReg(OPM::kRegAmeDr + s, ((op[kOpAME] & 1) << 7) | (op[kOpDR] & 31));
    SetReg(OPM::kRegDt2Sr + s, ((op[kOpDT2] & 3) << 6) | (op[kOpSR] & 31));
    SetReg(OPM::kRegSlRr + s, ((op[kOpSL] & 15) << 4) | (op[kOpRR] & 15));
  }
  SetVelocity(velocity);
  SetOpMask(v[kPosOPMASK]);
  SetWF(v[kPosWF]);
  SetLFRQ(v[kPosLFRQ]);
  SetPMD(v[kPosPMD]);
  SetAMD(v[kPosAMD]);
  SetPMSAMS(v[kPosPMS], v[kPosAMS]);
  SetNENFRQ(v[kPosNE], v[kPosNFRQ]);
}

void MOscOPM::setTL(std::int64_t slot, std::int64_t level) {
  SetReg(fmchip::OPM::kRegTl + slot * kSlotStride + kChannel, clampTL(level));
}

void MOscOPM::SetVelocity(std::int64_t v) {
  velocity = v;
  // A chip made later takes its total levels from velocity.
  if (!fm) return;
  for (std::int64_t i = 0; i < 4; ++i) {
    const bool carrier = ((kCarrierTable[al] >> (kCarrierShift + i)) & 1) != 0;
    // A definition may hold any total level: the sum saturates, and the
    // register takes it clamped.
    setTL(kSlot[i], carrier ? MNumeric::SatSub(MNumeric::SatAdd(tl[i], 127), v) : tl[i]);
  }
}

void MOscOPM::SetExpression(double x) {
  if (fm) {
    fm->SetExpression(x);
  } else {
    deferredExpression = x;
  }
}

void MOscOPM::NoteOn() {
  if (!fm) {
    deferredKeyOn = true;
    deferredKeyOff = false;
    return;
  }
  SetReg(fmchip::OPM::kRegTest, kLfoReset);  // restart the LFO
  SetReg(fmchip::OPM::kRegTest, 0);
  SetReg(fmchip::OPM::kRegKeyOn, (opMask << kKeyOpShift) | kChannel);
}

void MOscOPM::NoteOff() {
  if (!fm) {
    // A key-off before any key-on changes nothing.
    deferredKeyOff = deferredKeyOn;
    return;
  }
  SetReg(fmchip::OPM::kRegKeyOn, kChannel);
}

bool MOscOPM::IsPlaying() { return chip().IsOn(); }

void MOscOPM::SetReg(std::int64_t addr, std::int64_t data) { chip().SetReg(addr, data); }

void MOscOPM::SetWF(std::int64_t w) {
  lfoRegister(kDeferWave, fmchip::OPM::kRegLfoWave, w & kLfoWaveMask);
}
void MOscOPM::SetLFRQ(std::int64_t f) {
  lfoRegister(kDeferFreq, fmchip::OPM::kRegLfoFreq, f & 0xFF);
}
void MOscOPM::SetPMD(std::int64_t d) {
  lfoRegister(kDeferPmd, fmchip::OPM::kRegLfoDepth, (d & 0x7F) | kPmdFlag);
}
void MOscOPM::SetAMD(std::int64_t d) {
  lfoRegister(kDeferAmd, fmchip::OPM::kRegLfoDepth, d & 0x7F);
}
void MOscOPM::SetPMSAMS(std::int64_t pms, std::int64_t ams) {
  lfoRegister(kDeferModSens, fmchip::OPM::kRegModSens + kChannel, ((pms & 7) << 4) | (ams & 3));
}
void MOscOPM::SetNENFRQ(std::int64_t ne, std::int64_t nfrq) {
  SetReg(fmchip::OPM::kRegNoise, ((ne & 1) << 7) | (nfrq & 31));
}
void MOscOPM::SetOpMask(std::int64_t m) {
  chip();  // a key kept for the chip keys the mask of its timbre
  opMask = m & 15;
}

}  // namespace orvello

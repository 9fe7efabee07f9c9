// One monophonic voice: its settings, note handling and block rendering.
#include "orvello/mchannel/MChannel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvello/ichannel/MHwLfoWord.h"
#include "orvello/ichannel/MLanes.h"
#include "orvello/mcpu/MCpu.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/mmath/MMath.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscmod/MOscMod.h"
#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace orvello {

namespace {

constexpr double kUnit = 1.0 / 127.0;  // MML time and level step
constexpr double kPanStep = 1.0 / 126.0;
constexpr double kPercent = 0.01;
constexpr double kEighth = 0.125;
constexpr double kNoiseStep = 0.0078125;  // 1/128 per MML noise-frequency step
constexpr double kPhaseCycle = MOscMod::kCycleReal;
constexpr double kSampleRate = static_cast<double>(MUnits::kSampleRate);
constexpr double kOffThreshold = 1e-6;  // input and ring sensitivities below are off

// LFO form numbers (abs(form) - 1) from here on disconnect the LFO.
constexpr std::int64_t kLfoFormLimit = 15;

constexpr std::int64_t kCentsPerNote = 100;
constexpr std::int64_t kMaxFreqIndex = MFrequency::kTableSize - 1;
constexpr std::int64_t kMaxCutoff = 12700;
constexpr std::int64_t kCutoffStep = 100;
constexpr std::int64_t kMaxAmount = 127;
constexpr std::int64_t kMaxLevel = MChannel::levelLength - 1;
constexpr std::int64_t kDefaultVelocity = 100;
constexpr std::int64_t kDefaultPortBase = 4800;
constexpr std::int64_t kMaxFilterSwitch = 2;
constexpr std::int64_t kMaxVolMode = MChannel::levelRows - 1;
// A sensitivity of s scales by 2^(s - 1); from 2^64 on it counts as 0.
constexpr std::int64_t kSensShiftLimit = 64;

constexpr std::int64_t kOutMix = 0;
constexpr std::int64_t kOutOverwrite = 1;
constexpr std::int64_t kOutAdd = 2;
constexpr std::int64_t kSyncSend = 1;
constexpr std::int64_t kSyncReceive = 2;

constexpr std::int64_t kTargetPitch = 0;
constexpr std::int64_t kTargetAmp = 1;
constexpr std::int64_t kTargetFilter = 2;
constexpr std::int64_t kTargetWidth = 3;
constexpr std::int64_t kTargetSens = 4;
constexpr std::int64_t kTargetPan = 5;

using Wide = __int128;  // exact sums of saturated offsets

// The index is clamped after the offsets are summed in 128 bits, so a huge detune or LFO depth
// ends at an edge of the table instead of wrapping round.
double toneFrequency(Wide freqIndex) {
  return MFrequency::Frequency(MNumeric::Clamp(freqIndex, 0, kMaxFreqIndex));
}

void setTone(IOscMod* mod, Wide freqIndex) { mod->SetFrequency(toneFrequency(freqIndex)); }

double absReal(std::int64_t v) { return std::fabs(static_cast<double>(v)); }

// 2^(s - 1) for s >= 1, 0 when the power leaves the 64-bit range or s < 1.
double sensPower(std::int64_t s) {
  // s = 1 gives 1, s = 4 gives 8, s = 64 gives 2^63 and s = 65 gives 0. Testing s < 1 first also
  // keeps s - 1 from overflowing at the lowest value.
  if (s < 1 || s - 1 >= kSensShiftLimit) return 0.0;
  return std::ldexp(1.0, static_cast<int>(s - 1));
}

struct LevelTable {
  double rows[MChannel::levelRows][MChannel::levelLength];
};

// Built on the first call and shared by the voices from then on. Row 0 is linear; rows 1 and 2
// fall by 20 * 2.4 = 48 dB and 20 * 4.8 = 96 dB over 127 steps.
const LevelTable& levelTable() {
  static const LevelTable table = [] {
    LevelTable t{};
    constexpr double kStep48dB = 2.4 / 127.0;
    constexpr double kStep96dB = 4.8 / 127.0;
    for (std::int64_t i = 0; i < MChannel::levelLength; ++i) {
      const double fromTop = static_cast<double>(i - kMaxLevel);
      t.rows[0][i] = static_cast<double>(i) / 127.0;
      t.rows[1][i] = MMath::Pow(10.0, kStep48dB * fromTop);
      t.rows[2][i] = MMath::Pow(10.0, kStep96dB * fromTop);
    }
    for (auto& row : t.rows) {
      // The powers of ten do not reach 0, so level 0 is set to true silence here, and the top
      // level to exactly 1.
      row[0] = 0.0;
      row[kMaxLevel] = 1.0;
    }
    return t;
  }();
  return table;
}

#if defined(ORVELLO_AVX2_VARIANTS)
// Four frames at a time where the processor has AVX2, each lane as the SSE2
// loop's; advances i past the frames it mixed.
__attribute__((target("avx2"))) void mixPannedAvx2(double* frames, const double* buffer,
                                                    std::int64_t& i, std::int64_t count, double p0) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d pan = _mm256_set1_pd(p0);
  for (; i + 4 <= count; i += 4) {
    const __m256d s = _mm256_mul_pd(_mm256_loadu_pd(buffer + i), half);
    const __m256d p = _mm256_mul_pd(pan, s);
    const __m256d left = _mm256_sub_pd(s, p);
    // (l0 p0 | l2 p2) and (l1 p1 | l3 p3) into frame order.
    const __m256d even = _mm256_unpacklo_pd(left, p);
    const __m256d odd = _mm256_unpackhi_pd(left, p);
    double* frame = frames + 2 * i;
    // The unpacks work within 128-bit halves, so even holds frames 0 and 2, odd 1 and 3. Selector
    // 0x20 joins the low halves into frames 0 and 1, and 0x31 joins the high halves into frames 2
    // and 3.
    _mm256_storeu_pd(frame, _mm256_add_pd(_mm256_loadu_pd(frame), _mm256_permute2f128_pd(even, odd, 0x20)));
    _mm256_storeu_pd(frame + 4,
                     _mm256_add_pd(_mm256_loadu_pd(frame + 4), _mm256_permute2f128_pd(even, odd, 0x31)));
  }
}
#endif

// Adds count values of the voice at pan position p0 into the stereo frames
// from frames: s = x * 0.5, left += s - p0 * s, right += p0 * s. With SSE2
// two frames go at once, each lane doing the same operations in the same
// order as the scalar loop.
void mixPanned(double* frames, const double* buffer, std::int64_t count, double p0) {
  // The loops share i, each going on where the last one stopped: with AVX2 and SSE2, 7 values go
  // as 4, then 2, then 1.
  std::int64_t i = 0;
#if defined(ORVELLO_AVX2_VARIANTS)
  if (MCpu::HasAvx2()) mixPannedAvx2(frames, buffer, i, count, p0);
#endif
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d pan = _mm_set1_pd(p0);
  for (; i + 2 <= count; i += 2) {
    const __m128d s = _mm_mul_pd(_mm_loadu_pd(buffer + i), half);
    const __m128d p = _mm_mul_pd(pan, s);
    const __m128d left = _mm_sub_pd(s, p);
    double* frame = frames + 2 * i;
    _mm_storeu_pd(frame, _mm_add_pd(_mm_loadu_pd(frame), _mm_unpacklo_pd(left, p)));
    _mm_storeu_pd(frame + 2, _mm_add_pd(_mm_loadu_pd(frame + 2), _mm_unpackhi_pd(left, p)));
  }
#endif
  for (; i < count; ++i) {
    // With x = 1 and p0 = 0.25, s is 0.5 and p is 0.125, so 0.375 goes left and 0.125 right. The
    // two sides add up to x / 2 at whatever position.
    const double s = buffer[i] * 0.5;
    const double p = p0 * s;
    frames[2 * i] += s - p;
    frames[2 * i + 1] += p;
  }
}

void zero(double* buffer, std::int64_t start, std::int64_t stop) {
  std::fill(buffer + start, buffer + stop, 0.0);
}

}  // namespace

// A negative frame count becomes 0 before the buffers are sized; cast to size_t it would ask for a
// huge one. The pipes and sync sources all get this length, which is why the rendering clamps its
// range to Frames().
MChannelContext::MChannelContext(const MOscDefinitions& d, fmchip::OPM::DrawSource& r,
                                 std::int64_t f, std::int64_t pipeCount, std::int64_t syncCount)
    : definitions(d), draws(r), frames(std::max<std::int64_t>(f, 0)) {
  for (std::int64_t i = 0; i < pipeCount; ++i) pipes.emplace_back(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < syncCount; ++i) {
    syncSources.emplace_back(static_cast<std::size_t>(frames));
  }
}

double MChannel::Level(std::int64_t mode, std::int64_t level) {
  return levelTable().rows[std::clamp<std::int64_t>(mode, 0, kMaxVolMode)]
                          [std::clamp<std::int64_t>(level, 0, kMaxLevel)];
}

MChannel::MChannel(MChannelContext& c, const MOscOPM::Bank* fmStart)
    : envelope1(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0),
      envelope2(0.0, 30.0 / 127.0, 0.0, 1.0),
      oscSet1(NewMOscillator(c.Definitions(), c.Draws(), fmStart)),
      oscMod1(oscSet1->Current()),
      context(c) {
  volMode = 0;
  // Set before SetVelocity, which multiplies it into ampLevel.
  expression = Level(volMode, kMaxLevel);
  fmModule()->SetExpression(expression);
  SetVelocity(kDefaultVelocity);
}

MChannel::~MChannel() = default;

// Taken from the main oscillator set whatever form is selected, so expression, velocity and
// hardware LFO settings reach the FM module even while another form sounds.
MOscOPM* MChannel::fmModule() { return &oscSet1->OPM(); }

// The LFO's oscillators are made on first use. oscMod2 is chosen by the callers afterwards, which
// is why NoteOn tests it for null.
void MChannel::lfoSet() {
  if (oscSet2) return;
  oscSet2 = NewMOscillator(context.Definitions(), context.Draws());
  oscSet2->AsLFO();
}

// ---- note control -------------------------------------------------------

void MChannel::SetNoteNo(std::int64_t n) { SetNoteNoWithTie(n, true); }

void MChannel::SetNoteNoWithTie(std::int64_t n, bool tie) {
  noteNo = n;
  // Pitch is counted in cents: note 60 with a detune of 5 gives 6005. The product is formed in 128
  // bits and then saturated.
  freqNo = MNumeric::Saturate(Wide{n} * kCentsPerNote + detune);
  setTone(oscMod1, freqNo);
  if (portamento == 1) {
    // portDepth is the distance still to glide, added to freqNo while rendering. Going from 6000
    // to 6200 gives -200, and the step takes the opposite sign, +portRate, so that the offset
    // moves towards 0.
    double depth = static_cast<double>(MNumeric::Saturate(Wide{lastFreqNo} - freqNo));
    // A tied note keeps gliding from where the glide has got to.
    if (tie) depth += portDepth;
    portDepth = depth;
    portDepthAdd = portDepth < 0 ? portRate : -portRate;
  }
  // Kept up to date without portamento too, so that a glide switched on later starts from the last
  // note.
  lastFreqNo = freqNo;
}

// The pitch comes first, untied, so a glide starts from the last note's pitch and not from where a
// running glide has got to. onCounter restarts the LFO's timing. The velocity reaches the FM
// module before the oscillator set is told of the note.
void MChannel::NoteOn(std::int64_t n, std::int64_t vel) {
  SetNoteNoWithTie(n, false);
  envelope1.TriggerEnvelope(false);
  envelope2.TriggerEnvelope(true);
  oscMod1->ResetPhase();
  if (oscMod2 != nullptr) oscMod2->ResetPhase();
  filter.Reset();
  SetVelocity(vel);
  onCounter = 0;
  // A width LFO may have left the pulse at a moved width; this brings back the one that was set.
  oscSet1->Pulse().SetPWM(pulseWidth);
  oscSet1->NoteOn(n);
}

void MChannel::NoteOnWithId(std::int64_t n, std::int64_t vel, std::int64_t id) {
  voiceid = id;
  NoteOn(n, vel);
}

void MChannel::NoteOff(std::int64_t n) {
  // A key-off for another note is ignored; a negative note releases any.
  if (n >= 0 && n != noteNo) return;
  // Both the envelopes and the FM module are released, whichever of them IsPlaying() asks for the
  // current form.
  envelope1.ReleaseEnvelope();
  envelope2.ReleaseEnvelope();
  fmModule()->NoteOff();
}

void MChannel::Close() {
  NoteOff(noteNo);
  filter.SetSwitch(0);
}

// The envelopes are silenced at once, without a release. The setters are used where a value must
// also reach an oscillator, and plain assignments where the next block reads the field itself.
void MChannel::Reset() {
  envelope1.SoundOff();
  envelope2.SoundOff();
  pulseWidth = 0.5;
  voiceid = 0;
  SetForm(0, 0);
  SetDetune(0);
  SetExpression(kMaxLevel);
  SetVelocity(kDefaultVelocity);
  pan = 0.5;
  volMode = 0;
  oscSet1->Noise().SetNoiseFreq(1.0);
  // An LFO set not made yet is already in its reset state.
  if (oscSet2) SetLFOFMSF(1, 0);
  osc2Sign = 1.0;
  osc2Connect = false;
  onCounter = 0;
  lfoTarget = 0;
  lfoDelay = 0;
  lfoDepth = 0.0;
  lfoEnd = 0;
  if (filterConnect != 0) {
    filterConnect = 0;
    filter.SetSwitch(0);
  }
  lpfAmt = 0.0;
  lpfFrq = 0.0;
  lpfRes = 0.0;
  formant.Disable();
  inSens = 0.0;
  inPipe = 0;
  outMode = 0;
  outPipe = 0;
  ringSens = 0.0;
  ringPipe = 0;
  syncMode = 0;
  syncPipe = 0;
  portDepth = 0.0;
  portDepthAdd = 0.0;
  // 4800 cents is note 48, from which a glide starts if no note or SetPortBase has come before it.
  lastFreqNo = kDefaultPortBase;
  portamento = 0;
  portRate = 0.0;
}

void MChannel::SetSoundOff() {
  envelope1.SoundOff();
  envelope2.SoundOff();
}

bool MChannel::IsPlaying() {
  // The FM form has its own envelopes, so there the chip says whether the note still sounds;
  // envelope1 decides for the other forms.
  if (oscSet1->Form() == MOscillator::kOPM) return fmModule()->IsPlaying();
  return envelope1.IsPlaying();
}

// Does nothing unless the voice overwrites a valid pipe. With 1000 frames, start 900, count 200
// and end 5000 it clears 900 to 1000. The lower bound from leaves the range empty when end lies
// before start.
void MChannel::ClearOutPipe(std::int64_t end, std::int64_t start, std::int64_t count) {
  if (outMode != kOutOverwrite || !validPipe(outPipe)) return;
  const std::int64_t len = context.Frames();
  const std::int64_t from = std::clamp<std::int64_t>(start, 0, len);
  const std::int64_t to = std::clamp<std::int64_t>(
      MNumeric::Clamp(std::min<Wide>(Wide{start} + count, end), 0, len), from, len);
  zero(context.Pipe(outPipe), from, to);
}

// ---- parameters ---------------------------------------------------------

void MChannel::SetForm(std::int64_t form, std::int64_t subForm) {
  // SetForm hands back the oscillator now in use. oscMod1 must follow it, as pitch, phase and
  // rendering go through that pointer. Negative forms count as 0.
  oscMod1 = oscSet1->SetForm(std::max<std::int64_t>(form, 0));
  oscMod1->SetWaveNo(subForm);
}

// Retunes the sounding note. lastFreqNo and a running glide stay as they were.
void MChannel::SetDetune(std::int64_t d) {
  detune = d;
  freqNo = MNumeric::Saturate(Wide{noteNo} * kCentsPerNote + d);
  setTone(oscMod1, freqNo);
}

void MChannel::SetExpression(std::int64_t e) {
  expression = Level(volMode, e);
  // ampLevel is the stored product of the two levels, so this setter and SetVelocity must both
  // renew it.
  ampLevel = velocity * expression;
  fmModule()->SetExpression(expression);
}

void MChannel::SetVelocity(std::int64_t v) {
  velocity = Level(volMode, v);
  ampLevel = velocity * expression;
  // The FM module takes the velocity as a number from 0 to kMaxLevel, not as the level looked up
  // in the table.
  fmModule()->SetVelocity(std::clamp<std::int64_t>(v, 0, kMaxLevel));
}

// Modes out of range are ignored. Velocity and expression keep the levels they were given until
// they are set again.
void MChannel::SetVolMode(std::int64_t m) {
  if (m >= 0 && m <= kMaxVolMode) volMode = m;
}

void MChannel::SetPan(std::int64_t p) {
  // Position 1 gives 0 (left), 64 gives 63 / 126 = 0.5, and 127 gives 1 (right). Position 0 would
  // come out below 0 and is held at the left.
  pan = std::max(0.0, static_cast<double>(p - 1) * kPanStep);
}

void MChannel::SetPWM(std::int64_t w) {
  // Here 4 gives 4 / 8 = 0.5. pulseWidth is left alone, since it belongs to the other pulse, whose
  // width is in percent: 50 gives 0.5, and a negative value also switches on its MIX.
  if (oscSet1->Form() == MOscillator::kFcPulse) {
    // The second pulse takes its width in eighths of a cycle.
    oscSet1->FcPulse().SetPWM(kEighth * absReal(w));
    return;
  }
  MOscPulse* pulse = &oscSet1->Pulse();
  pulse->SetMIX(w < 0);
  pulseWidth = kPercent * absReal(w);
  pulse->SetPWM(pulseWidth);
}

void MChannel::SetNoiseFreq(double x) {
  // A step of 0 gives 1.0 and 64 gives 0.5: larger steps give smaller values.
  oscSet1->Noise().SetNoiseFreq(1.0 - kNoiseStep * x);
}

void MChannel::SetFormant(std::int64_t v) {
  if (v < 0) {
    formant.Disable();
  } else {
    formant.SetVowel(v);
  }
}

void MChannel::SetEnvelope1Atk(std::int64_t a) {
  // 127 steps make 1.0; the other envelope setters use the same scale for times and levels.
  envelope1.SetAttack(static_cast<double>(a) * kUnit);
}
void MChannel::SetEnvelope1Point(std::int64_t t, std::int64_t l) {
  envelope1.AddPoint(static_cast<double>(t) * kUnit, static_cast<double>(l) * kUnit);
}
void MChannel::SetEnvelope1Rel(std::int64_t t) {
  envelope1.SetRelease(static_cast<double>(t) * kUnit);
}
void MChannel::SetEnvelope2Atk(std::int64_t a) {
  envelope2.SetAttack(static_cast<double>(a) * kUnit);
}
void MChannel::SetEnvelope2Point(std::int64_t t, std::int64_t l) {
  envelope2.AddPoint(static_cast<double>(t) * kUnit, static_cast<double>(l) * kUnit);
}
void MChannel::SetEnvelope2Rel(std::int64_t t) {
  envelope2.SetRelease(static_cast<double>(t) * kUnit);
}

void MChannel::SetLFOFMSF(std::int64_t form, std::int64_t subForm) {
  lfoSet();
  // The sign is the polarity and the size the form counted from 1: -3 means form 2, inverted. The
  // lowest 64-bit value has no positive counterpart, so it is turned into a disconnecting form
  // before abs() could overflow.
  const std::int64_t lfoForm =
      form == std::numeric_limits<std::int64_t>::min() ? kLfoFormLimit : std::abs(form) - 1;
  oscMod2 = oscSet2->SetForm(std::max<std::int64_t>(lfoForm, 0));
  oscMod2->SetWaveNo(subForm);
  osc2Sign = form < 0 ? -1.0 : 1.0;
  // This can disconnect the LFO but does not connect it; that takes SetLFODPWD with a depth other
  // than 0.
  if (lfoForm >= kLfoFormLimit) osc2Connect = false;
}

void MChannel::SetLFODPWD(std::int64_t depth, double freq) {
  lfoSet();
  if (oscMod2 == nullptr) oscMod2 = oscSet2->Current();
  // A zero LFO width gives an infinite rate: the LFO then holds its reset phase.
  if (!std::isfinite(freq)) freq = 0.0;
  lfoDepth = static_cast<double>(depth);
  // Set after oscMod2 has been chosen, so a connected LFO has an oscillator. The rendering relies
  // on this and does not test the pointer.
  osc2Connect = depth != 0;
  oscMod2->SetFrequency(freq);
  oscMod2->ResetPhase();
  // The noise oscillator takes its rate as a fraction of the sample rate.
  oscSet2->Noise().SetNoiseFreq(freq / kSampleRate);
}

void MChannel::SetLFODLTM(std::int64_t delay, std::int64_t time) {
  lfoDelay = delay;
  // The end is on the same count as the delay: delay 100 and time 50 give 150. A time below 1
  // stores 0.
  lfoEnd = time < 1 ? 0 : MNumeric::Saturate(Wide{delay} + time);
}

void MChannel::SetLFOTarget(std::int64_t t) { lfoTarget = t; }

void MChannel::SetLpfSwtAmt(std::int64_t swt, std::int64_t amt) {
  // A switch out of range or unchanged is not passed to the filter, but the amount is still taken:
  // 127 becomes 12700.
  if (swt >= -kMaxFilterSwitch && swt <= kMaxFilterSwitch && swt != filterConnect) {
    filterConnect = swt;
    filter.SetSwitch(swt);
  }
  lpfAmt = static_cast<double>(std::clamp<std::int64_t>(amt, -kMaxAmount, kMaxAmount) * kCutoffStep);
}

void MChannel::SetLpfFrqRes(std::int64_t f, std::int64_t q) {
  lpfFrq = static_cast<double>(std::clamp<std::int64_t>(f, 0, kMaxLevel) * kCutoffStep);
  lpfRes = std::clamp(static_cast<double>(q) * kUnit, 0.0, 1.0);
}

void MChannel::SetInput(std::int64_t s, std::int64_t pipe) {
  // s = 1 shifts the phase by an eighth of a cycle for an input of 1.0, and s = 4 by 8 / 8, a
  // whole cycle. s = 0 gives 0, which oscillatorStep takes as off. The pipe number is checked
  // there too, not here.
  inSens = kEighth * sensPower(s) * kPhaseCycle;
  inPipe = pipe;
}

void MChannel::SetOutput(std::int64_t mode, std::int64_t pipe) {
  outMode = mode;
  outPipe = pipe;
}

void MChannel::SetRing(std::int64_t s, std::int64_t pipe) {
  // s = 4 gives 8 / 8 = 1, so the ring pipe then multiplies the voice at its own level.
  ringSens = sensPower(s) * kEighth;
  ringPipe = pipe;
}

void MChannel::SetSync(std::int64_t mode, std::int64_t pipe) {
  syncMode = mode;
  syncPipe = pipe;
}

// A glide by frames: depth 200 over 100 frames starts 200 cents off and moves by -2 a frame.
// Clearing portamento keeps SetNoteNoWithTie from replacing this depth at the next note. If len is
// 0 the step is not finite, and glide() ends such a glide at once.
void MChannel::SetPortamento(std::int64_t depth, double len) {
  portamento = 0;
  portDepth = static_cast<double>(depth);
  portDepthAdd = -(static_cast<double>(depth) / len);
}

// Mode 1 makes SetNoteNoWithTie work out a glide for each new note from portRate; a glide under
// way is dropped.
void MChannel::SetMidiPort(std::int64_t mode) {
  portamento = mode;
  portDepth = 0.0;
}

void MChannel::SetMidiPortRate(double rate) { portRate = rate; }

// In cents, like freqNo; the next glide starts from here.
void MChannel::SetPortBase(std::int64_t base) { lastFreqNo = base; }

// A single voice has nothing to limit.
void MChannel::SetVoiceLimit(std::int64_t /*voices*/) {}

void MChannel::SetHwLfo(std::int64_t data) {
  MOscOPM* fm = fmModule();
  const MHwLfoWord w = MHwLfoWord::Unpack(data);
  fm->SetWF(w.wave);
  fm->SetLFRQ(w.freq);
  fm->SetPMD(w.pmd);
  fm->SetAMD(w.amd);
  fm->SetPMSAMS(w.pms, w.ams);
}

// ---- rendering ----------------------------------------------------------

double MChannel::glide(double step) {
  // The offset from before the step is returned, so a stretch begins where the last one left off.
  const double d0 = portDepth;
  double d = d0 + step;
  // The glide ends once it passes 0, and at once when it stops being a number.
  if (!std::isfinite(d) || d * portDepthAdd > 0) d = 0.0;
  portDepth = d;
  return d0;
}

template <MChannel::Source S>
void MChannel::renderRange(double* buffer, std::int64_t origin, std::int64_t a, std::int64_t b) {
  // The sync source is moved by origin so that it and the buffer share the indices a to b.
  if constexpr (S == Source::SyncIn) {
    oscMod1->SamplesWithSyncIn(buffer, context.SyncSource(syncPipe) + origin, a, b);
  } else if constexpr (S == Source::SyncOut) {
    oscMod1->SamplesWithSyncOut(buffer, context.SyncSource(syncPipe) + origin, a, b);
  } else {
    oscMod1->Samples(buffer, a, b);
  }
}

template <MChannel::Lfo L, bool Porta>
void MChannel::modulate(MOscPulse* pulse, double d0, bool open, double v) {
  // The tone is written when a glide or pitch LFO moves it; otherwise it stays as the setters left
  // it. Both offsets are cut to whole cents and added to freqNo, which itself does not change.
  if constexpr (L == Lfo::Pitch || Porta) {
    Wide n = freqNo;
    if constexpr (Porta) n += MNumeric::TruncSat(d0);
    if constexpr (L == Lfo::Pitch) {
      if (open) n += MNumeric::TruncSat(osc2Sign * lfoDepth * v);
    }
    setTone(oscMod1, n);
  }
  if constexpr (L == Lfo::Width) {
    double w = pulseWidth;
    // The depth is in percent: a width of 0.5, a depth of 20 and an LFO value of 1 give 0.7.
    // pulseWidth keeps the width that was set, for NoteOn to restore.
    if (open) w += osc2Sign * lfoDepth * kPercent * v;
    pulse->SetPWM(std::clamp(w, 0.0, 100.0));
  }
}

template <MChannel::Source S, MChannel::Lfo L, bool Porta>
void MChannel::samplesChunked(double* buffer, std::int64_t origin, std::int64_t start,
                              std::int64_t stop) {
  // With nothing to modulate, the range goes to the oscillator in one call. Otherwise pitch and
  // width are renewed once per chunk of lfoDelta frames and held in between.
  if constexpr (L == Lfo::None && !Porta) {
    renderRange<S>(buffer, origin, start, stop);
  } else {
    MOscPulse* pulse = &oscSet1->Pulse();
    for (std::int64_t a = start; a < stop;) {
      const std::int64_t b = std::min(a + lfoDelta, stop);
      const std::int64_t len = b - a;
      double d0 = 0.0;
      if constexpr (Porta) d0 = glide(static_cast<double>(len - 1) * portDepthAdd);
      bool open = false;
      double v = 0.0;
      if constexpr (L != Lfo::None) {
        open = lfoGateOpen();
        if (open) {
          // One value serves the whole chunk. AddPhase then moves the LFO over the other len - 1
          // frames, so its speed does not depend on the chunk size.
          v = oscMod2->NextSample();
          oscMod2->AddPhase(len - 1);
        }
      }
      modulate<L, Porta>(pulse, d0, open, v);
      renderRange<S>(buffer, origin, a, b);
      // Counted while the gate is shut as well, or the delay would not run out.
      if constexpr (L != Lfo::None) onCounter += len;
      a = b;
    }
    // The last chunk's glide offset must not linger once the glide is over.
    if constexpr (Porta && L != Lfo::Pitch) {
      // With a pitch LFO this is not needed, as its next chunk sets the tone from freqNo anyway.
      if (portDepth == 0.0) setTone(oscMod1, freqNo);
    }
  }
}

// Phase modulation by a pipe goes frame by frame, since each input value shifts the phase of its
// own frame. Glide and LFO are therefore stepped per frame here too.
template <MChannel::Lfo L, bool Porta>
void MChannel::samplesPhase(double* buffer, std::int64_t origin, std::int64_t start,
                            std::int64_t stop) {
  const double* in = context.Pipe(inPipe) + origin;
  MOscPulse* pulse = &oscSet1->Pulse();
  constexpr bool kSetsPitch = Porta || L == Lfo::Pitch;
  // modulate() does not touch the pitch in this case, so it is set once, cut to a whole frequency.
  if constexpr (!kSetsPitch) {
    oscMod1->SetFrequency(std::trunc(toneFrequency(freqNo)));
  }
  for (std::int64_t i = start; i < stop; ++i) {
    double d0 = 0.0;
    if constexpr (Porta) d0 = glide(portDepthAdd);
    bool open = false;
    double v = 0.0;
    if constexpr (L != Lfo::None) {
      open = lfoGateOpen();
      if (open) v = oscMod2->NextSample();
    }
    modulate<L, Porta>(pulse, d0, open, v);
    double s = inSens;
    if constexpr (L == Lfo::Sens) {
      // While the gate is open the LFO scales the sensitivity: at depth 127 the factor is the LFO
      // value itself. Before and after, the plain inSens applies.
      if (open) s = inSens * (v * (osc2Sign * lfoDepth * kUnit));
    }
    buffer[i] = oscMod1->NextSampleOfs(MNumeric::TruncSat(in[i] * s));
    if constexpr (L != Lfo::None) ++onCounter;
  }
}

void MChannel::oscillatorStep(double* buffer, std::int64_t origin, std::int64_t start,
                              std::int64_t stop) {
  // Settles once per block what drives the oscillator. A usable phase input takes precedence over
  // sync; a pipe or sync number that is not valid leaves the plain source.
  Source source = Source::Plain;
  if (inSens >= kOffThreshold && validPipe(inPipe)) {
    source = Source::Phase;
  } else if (syncMode == kSyncReceive && validSync(syncPipe)) {
    source = Source::SyncIn;
  } else if (syncMode == kSyncSend && validSync(syncPipe)) {
    source = Source::SyncOut;
  }
  Lfo lfo = Lfo::None;
  // Amplitude, filter and pan targets leave lfo at None, because SamplesFrom and outputStage apply
  // them. A sensitivity LFO has nothing to act on without a phase input.
  if (osc2Connect) {
    if (lfoTarget == kTargetPitch) {
      lfo = Lfo::Pitch;
    } else if (lfoTarget == kTargetWidth) {
      lfo = Lfo::Width;
    } else if (lfoTarget == kTargetSens && source == Source::Phase) {
      lfo = Lfo::Sens;
    }
  }
  // A value that is not a number counts as a glide.
  const bool porta = !(portDepth == 0.0);

  // The choices become template arguments here, so the loops are not slowed by testing them for
  // each frame.
  switch (source) {
    case Source::Plain:
      chunkedVariant<Source::Plain>(lfo, porta, buffer, origin, start, stop);
      return;
    case Source::SyncIn:
      chunkedVariant<Source::SyncIn>(lfo, porta, buffer, origin, start, stop);
      return;
    case Source::SyncOut:
      chunkedVariant<Source::SyncOut>(lfo, porta, buffer, origin, start, stop);
      return;
    case Source::Phase:
      break;
  }
  switch (lfo) {
    case Lfo::None:
      porta ? samplesPhase<Lfo::None, true>(buffer, origin, start, stop)
            : samplesPhase<Lfo::None, false>(buffer, origin, start, stop);
      return;
    case Lfo::Pitch:
      porta ? samplesPhase<Lfo::Pitch, true>(buffer, origin, start, stop)
            : samplesPhase<Lfo::Pitch, false>(buffer, origin, start, stop);
      return;
    case Lfo::Width:
      porta ? samplesPhase<Lfo::Width, true>(buffer, origin, start, stop)
            : samplesPhase<Lfo::Width, false>(buffer, origin, start, stop);
      return;
    case Lfo::Sens:
      porta ? samplesPhase<Lfo::Sens, true>(buffer, origin, start, stop)
            : samplesPhase<Lfo::Sens, false>(buffer, origin, start, stop);
      return;
  }
}

template <MChannel::Source S>
void MChannel::chunkedVariant(Lfo lfo, bool porta, double* buffer, std::int64_t origin,
                              std::int64_t start, std::int64_t stop) {
  switch (lfo) {
    case Lfo::Pitch:
      porta ? samplesChunked<S, Lfo::Pitch, true>(buffer, origin, start, stop)
            : samplesChunked<S, Lfo::Pitch, false>(buffer, origin, start, stop);
      return;
    case Lfo::Width:
      porta ? samplesChunked<S, Lfo::Width, true>(buffer, origin, start, stop)
            : samplesChunked<S, Lfo::Width, false>(buffer, origin, start, stop);
      return;
    case Lfo::None:
    case Lfo::Sens:  // never chosen for a chunked source
      porta ? samplesChunked<S, Lfo::None, true>(buffer, origin, start, stop)
            : samplesChunked<S, Lfo::None, false>(buffer, origin, start, stop);
      return;
  }
}

void MChannel::outputStage(double* frames, const double* buffer, std::int64_t origin,
                           std::int64_t start, std::int64_t stop) {
  if (outMode == kOutOverwrite || outMode == kOutAdd) {
    // Overwrite: a lone voice rendered straight into the pipe; a polyphonic
    // voice after the first adds its part.
    if (!validPipe(outPipe) || (outMode == kOutOverwrite && !slaveVoice)) return;
    // Pipes hold one value per frame, counted from origin like buffer, and the voice is added
    // without its pan.
    double* out = context.Pipe(outPipe) + origin;
    for (std::int64_t i = start; i < stop; ++i) out[i] += buffer[i];
    return;
  }
  if (outMode != kOutMix) return;  // the result goes nowhere
  if (lfoTarget == kTargetPan && osc2Connect) {
    // The pan LFO runs from the note-on, without delay or end.
    const double k = lfoDepth * osc2Sign * kUnit;
    for (std::int64_t i = start; i < stop; ++i) {
      const double h = std::clamp(oscMod2->NextSample() * k + pan, 0.0, 1.0);
      const double s = buffer[i] * 0.5;
      // frames already points at the frame of start, so the index is taken relative to it.
      double* frame = frames + 2 * (i - start);
      frame[0] += s - h * s;
      frame[1] += h * s;
    }
    return;
  }
  mixPanned(frames, buffer + start, stop - start, pan);
}

// The lanes bring their own origin; the overload for a plain buffer counts from frame 0.
void MChannel::Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
                       std::int64_t count) {
  SamplesFrom(out.Lane(0), out.Origin(), work, end, start, count);
}

void MChannel::Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
                       std::int64_t count) {
  SamplesFrom(samples, 0, work, end, start, count);
}

void MChannel::SamplesFrom(double* samples, std::int64_t origin, double* work, std::int64_t end,
                           std::int64_t start, std::int64_t count) {
  // Read before the envelope runs, which may end the note within this block; the later stages go
  // by this one answer.
  const bool playing = IsPlaying();
  // The filter is given the pitch of the note with its detune, without glide or pitch LFO.
  const double key = toneFrequency(freqNo);
  const std::int64_t len = context.Frames();
  // Frames start .. min(start + count, end), kept inside the shared buffers.
  start = std::clamp<std::int64_t>(start, 0, len);
  // With 1000 frames, start 900, count 200 and end 5000 the range is 900 to 1000. With an origin
  // of 800 it becomes 100 to 200 in the lines below.
  std::int64_t stop = std::clamp<std::int64_t>(
      MNumeric::Clamp(std::min<Wide>(Wide{start} + count, end), 0, len), start, len);
  // From here on frames count from origin: work holds the frames from there,
  // and the pipes and sync sources are read and written at the same frames.
  stop -= origin;
  start -= origin;
  // An overwriting voice renders straight into its pipe, so work is not used then. In the other
  // cases work may not be null, or the block is left out.
  const bool ownPipe = outMode == kOutOverwrite && !slaveVoice && validPipe(outPipe);
  double* buffer = ownPipe ? context.Pipe(outPipe) + origin : work;
  if (buffer == nullptr) return;

  if (playing) oscillatorStep(buffer, origin, start, stop);

  // The FM chip shapes its own amplitude.
  if (oscSet1->Form() != MOscillator::kOPM) {
    // Linear mode has its own routine; the other modes hand volMode on to the envelope.
    if (volMode == 0) {
      envelope1.AmpSamplesLinear(buffer, start, stop, ampLevel);
    } else {
      envelope1.AmpSamplesNonLinear(buffer, start, stop, ampLevel, volMode);
    }
  }

  if (lfoTarget == kTargetAmp && osc2Connect) {
    // The gain is 1 plus the scaled LFO value: at depth 127 an LFO value of -1 gives 0. Lower
    // gains are held at 0, as a negative one would invert the wave.
    const double k = (lfoDepth * osc2Sign) / 127.0;
    for (std::int64_t i = start; i < stop; ++i) {
      double g = 1.0;
      if (lfoGateOpen()) g = k * oscMod2->NextSample() + 1.0;
      if (g < 0.0) g = 0.0;
      buffer[i] *= g;
      // The LFO targets that use the gate advance onCounter in one place each, so a frame is not
      // counted twice.
      ++onCounter;
    }
  }

  if (playing && ringSens >= kOffThreshold && validPipe(ringPipe)) {
    const double* ring = context.Pipe(ringPipe) + origin;
    // The ring pipe multiplies the voice after its envelope and before formant and filter.
    for (std::int64_t i = start; i < stop; ++i) buffer[i] = ring[i] * ringSens * buffer[i];
  }

  // After the note has ended a formant or filter only carries on while its
  // state is already silent; one still ringing is cut off.
  const bool f = playing || formant.CheckToSilence();
  if (f != playing) zero(buffer, start, stop);
  if (f) formant.Run(buffer, start, stop);

  // With no note and the formant off, f is false. If the filter goes on, g differs from f, and the
  // buffer, which no oscillator has filled, is zeroed before the filter reads it.
  const bool g = f || filter.CheckToSilence();
  if (g != f) zero(buffer, start, stop);
  if (g) {
    if (lfoTarget == kTargetFilter && osc2Connect) {
      for (std::int64_t a = start; a < stop;) {
        const std::int64_t b = std::min(a + lfoDelta, stop);
        // The cutoff is renewed per chunk of lfoDelta frames. The LFO can push it past either end,
        // so it is clamped to 0 to 12700 on its way into the filter.
        Wide cutoff = MNumeric::TruncSat(lpfFrq);
        if (lfoGateOpen()) {
          const double v = oscMod2->NextSample();
          oscMod2->AddPhase(b - a - 1);
          cutoff += MNumeric::TruncSat(v * (lfoDepth * osc2Sign));
        }
        filter.Run(buffer, a, b, envelope2, MNumeric::Clamp(cutoff, 0, kMaxCutoff), lpfAmt, lpfRes,
                   key);
        onCounter += b - a;
        a = b;
      }
    } else {
      filter.Run(buffer, start, stop, envelope2, MNumeric::TruncSat(lpfFrq), lpfAmt, lpfRes, key);
    }
    // Stereo frames take two values each, hence 2 * start.
    if (stop > start) outputStage(samples + 2 * start, buffer, origin, start, stop);
  } else if (ownPipe) {
    // Nothing was rendered, but the pipe still holds older values, which voices that read it would
    // otherwise pick up.
    zero(buffer, start, stop);
  }
}

std::unique_ptr<MChannel> NewMChannel(MChannelContext& context, const MOscOPM::Bank* fmStart) {
  return std::make_unique<MChannel>(context, fmStart);
}

}  // namespace orvello

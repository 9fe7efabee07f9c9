// The per-voice resonant filters: two-pole and ladder, with their envelope.
#include "orvello/mfilter/MFilter.h"

#include <cmath>
#include <numbers>

#include "orvello/mfrequency/MFrequency.h"
#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

// 2 pi / (44100 x 440): with the table entry (440 Hz based) and the note's
// frequency it gives the angular cut-off per sample.
constexpr double kCoefficientScale =
    2.0 * std::numbers::pi / (static_cast<double>(MUnits::kSampleRate) * 440.0);
constexpr std::int64_t kMinIndex = 0;
// Inclusive upper bound: the last entry of the table.
constexpr std::int64_t kMaxIndex = MFrequency::kTableSize - 1;
// Below this coefficient (about 55 Hz) the filters stop moving.
constexpr double kCoefficientFloor = 1.0 / 127.0;
// Must stay below 1, because the feedback formula divides by 1 - h. At this ceiling the quotient
// is already 10000 times the resonance.
constexpr double kTwoPoleCeiling = 0.9999;
constexpr double kLadderCeiling = 1.0;
// Envelope amounts this small leave the two-pole cut-off fixed for the block.
constexpr double kSweepThreshold = 1e-4;
// Absolute limit on a state value, 120 dB below 1.0.
constexpr double kSilence = 1e-06;
// About 1/6, so the clipper y - y*y*y/6 follows the start of the sine series: 1.0 becomes about
// 0.833, while small values pass nearly unchanged.
constexpr double kClipFactor = 0.166667;
// Far outside the table, yet safe to add without overflow.
constexpr std::int64_t kIndexGuard = std::int64_t{1} << 40;

// Bounds the caller's index before an offset is added. Both terms then lie within 2^40 of zero, so
// their sum cannot overflow.
std::int64_t guardIndex(std::int64_t i) {
  if (i < -kIndexGuard) return -kIndexGuard;
  if (i > kIndexGuard) return kIndexGuard;
  return i;
}

std::int64_t limitIndex(std::int64_t i) {
  if (i < kMinIndex) return kMinIndex;
  if (i > kMaxIndex) return kMaxIndex;
  return i;
}

// frq + trunc(sweep), limited to the table.
std::int64_t sweptIndex(std::int64_t frq, double sweep) {
  std::int64_t offset = 0;
  // The range is tested before the cast, since converting a double that does not fit into an int64
  // is undefined behaviour.
  if (sweep >= static_cast<double>(kIndexGuard)) {
    offset = kIndexGuard;
  } else if (sweep <= -static_cast<double>(kIndexGuard)) {
    offset = -kIndexGuard;
  } else if (sweep == sweep) {  // NaN sweeps nothing
    // Truncates toward zero, so a sweep of -1.9 moves the index by -1.
    offset = static_cast<std::int64_t>(sweep);
  }
  // The table limit comes last, after the addition. With frq 6900 and a sweep of -7000.5 the sum
  // is -100, which becomes index 0.
  return limitIndex(guardIndex(frq) + offset);
}

// The angular cut-off in radians per sample, not yet limited. A table entry of 440 Hz with a key
// of 440 Hz gives 2 pi x 440 / 44100, about 0.063.
double rawCoefficient(std::int64_t index, double key) {
  return MFrequency::Frequency(index) * kCoefficientScale * key;
}

// NaN fails both comparisons and so does not count as silent.
bool silent(double v) {
  return v >= -kSilence && v <= kSilence;
}

struct TwoPoleCoefficients {
  double h;
  double fb;
};

TwoPoleCoefficients twoPoleCoefficients(std::int64_t index, double res, double key) {
  double h = rawCoefficient(index, key);
  if (h < kCoefficientFloor) h = 0.0;
  if (h > kTwoPoleCeiling) h = kTwoPoleCeiling;
  return {h, res / (1.0 - h) + res};
}

struct LadderCoefficients {
  double p;
  double c;
  double fb;
};

LadderCoefficients ladderCoefficients(std::int64_t index, double res, double key) {
  double f = rawCoefficient(index, key);
  if (f < kCoefficientFloor) f = 0.0;
  if (f > kLadderCeiling) f = kLadderCeiling;
  const double q = 1.0 - f;
  const double p = f + 0.8 * f * q;
  const double c = p + p - 1.0;
  const double fb = res * (1.0 + 0.5 * q * (1.0 - q + 5.6 * q * q));
  return {p, c, fb};
}

// Both choices are template parameters, so the sample loop does not test them at run time. Without
// Sweep the coefficients stay fixed and the envelope is not advanced.
template <bool HighPass, bool Sweep>
void runTwoPole(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                std::int64_t frq, double amt, double res, double key, double& b0Ref,
                double& b1Ref) {
  double b0 = b0Ref;
  double b1 = b1Ref;
  TwoPoleCoefficients k = twoPoleCoefficients(limitIndex(frq), res, key);
  for (std::int64_t i = start; i < end; ++i) {
    if constexpr (Sweep) {
      k = twoPoleCoefficients(sweptIndex(frq, envelope.NextAmplitudeLinear() * amt), res, key);
    }
    const double x = samples[i];
    // b0 is pulled toward the input plus the resonance term, using b1 from the previous sample; b1
    // then follows the new b0, so the order matters. From rest with x = 1, h = 0.5 and res = 0, b0
    // becomes 0.5 and b1 0.25: the low-pass gives 0.25, the high-pass 0.5.
    b0 = ((b0 - b1) * k.fb + (x - b0)) * k.h + b0;
    b1 = (b0 - b1) * k.h + b1;
    samples[i] = HighPass ? x - b0 : b1;
  }
  b0Ref = b0;
  b1Ref = b1;
}

}  // namespace

std::unique_ptr<MFilter> NewMFilter() {
  return std::make_unique<MFilter>();
}

// Clears the signal state only; sw keeps its value.
void MFilter::Reset() {
  t1 = 0.0;
  t2 = 0.0;
  b0 = 0.0;
  b1 = 0.0;
  b2 = 0.0;
  b3 = 0.0;
  b4 = 0.0;
}

// The two filter kinds use b0 and b1 differently, so state must not carry over from one to the
// other. Setting the value already in force clears the state as well.
void MFilter::SetSwitch(std::int64_t s) {
  Reset();
  sw = s;
}

// Tests just the state the selected filter uses. It says nothing about the input still to come,
// and a filter that is off reports false.
bool MFilter::CheckToSilence() const {
  switch (sw) {
    case kLowPass2Pole:
    case kHighPass2Pole:
      return silent(b0) && silent(b1);
    case kLowPassLadder:
    case kHighPassLadder:
      return silent(t1) && silent(t2) && silent(b0) && silent(b1) && silent(b2) && silent(b3) &&
             silent(b4);
    default:
      return false;
  }
}

// With any other switch value the samples stay as they are and the envelope does not advance.
void MFilter::Run(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                  std::int64_t frq, double amt, double res, double key) {
  switch (sw) {
    case kLowPass2Pole:
      Lpf1(samples, start, end, envelope, frq, amt, res, key);
      break;
    case kLowPassLadder:
      Lpf2(samples, start, end, envelope, frq, amt, res, key);
      break;
    case kHighPass2Pole:
      Hpf1(samples, start, end, envelope, frq, amt, res, key);
      break;
    case kHighPassLadder:
      Hpf2(samples, start, end, envelope, frq, amt, res, key);
      break;
    default:
      break;
  }
}

template <bool HighPass>
void MFilter::ladder(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                     std::int64_t frq, double amt, double res, double key) {
  // The stages do not read s1 and s2; through t1 and t2 they feed CheckToSilence, which then also
  // sees the previous outputs of stages two and three.
  double s1 = t1;
  double s2 = t2;
  double in = b0;
  double y1 = b1;
  double y2 = b2;
  double y3 = b3;
  double y4 = b4;
  for (std::int64_t i = start; i < end; ++i) {
    // Unlike the two-pole filter, this advances the envelope for each sample whatever amt is.
    const LadderCoefficients k =
        ladderCoefficients(sweptIndex(frq, envelope.NextAmplitudeLinear() * amt), res, key);
    // The feedback takes the clipped output of the previous sample, as this sample's is not known
    // yet.
    const double x = samples[i] - k.fb * y4;
    // Each stage averages its present and previous input and subtracts its own previous output.
    // Since c is 2p - 1, a constant input passes at gain 1 when p is not 0. y1 to y4 must keep
    // their old values until all four stages are computed.
    const double n1 = (x + in) * k.p - y1 * k.c;
    const double n2 = (n1 + y1) * k.p - y2 * k.c;
    const double n3 = (n2 + y2) * k.p - y3 * k.c;
    double n4 = (n3 + y3) * k.p - y4 * k.c;
    n4 = n4 - n4 * n4 * n4 * kClipFactor;
    if (!std::isfinite(n4) || !std::isfinite(x)) {
      // The cubic clipper cannot hold a ladder driven past its stable range
      // (coefficient at 1 with full resonance): restart from rest rather than
      // ring on in inf/NaN until the next note-on.
      s1 = s2 = in = y1 = y2 = y3 = y4 = 0.0;
      samples[i] = 0.0;
      // Skips the updates below, which would put the non-finite values back into the state just
      // cleared.
      continue;
    }
    // Taken before y3 and y2 are overwritten, so these are the outputs of the previous sample.
    s1 = y3;
    s2 = y2;
    in = x;
    y1 = n1;
    y2 = n2;
    y3 = n3;
    y4 = n4;
    // The high-pass subtracts from x, the input after feedback, whereas the two-pole one subtracts
    // from the plain input.
    samples[i] = HighPass ? x - y4 : y4;
  }
  t1 = s1;
  t2 = s2;
  b0 = in;
  b1 = y1;
  b2 = y2;
  b3 = y3;
  b4 = y4;
}

void MFilter::Lpf1(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                   std::int64_t frq, double amt, double res, double key) {
  twoPole(samples, start, end, envelope, frq, amt, res, key, false);
}

void MFilter::Hpf1(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                   std::int64_t frq, double amt, double res, double key) {
  twoPole(samples, start, end, envelope, frq, amt, res, key, true);
}

void MFilter::Lpf2(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                   std::int64_t frq, double amt, double res, double key) {
  ladder<false>(samples, start, end, envelope, frq, amt, res, key);
}

void MFilter::Hpf2(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                   std::int64_t frq, double amt, double res, double key) {
  ladder<true>(samples, start, end, envelope, frq, amt, res, key);
}

void MFilter::twoPole(double* samples, std::int64_t start, std::int64_t end, MEnvelope& envelope,
                      std::int64_t frq, double amt, double res, double key, bool highPass) {
  // Decided once per block. At so small an amount the offset would truncate to 0 for ordinary
  // envelope levels, so skipping the per-sample coefficients does not alter the cut-off.
  const bool sweep = amt > kSweepThreshold || amt < -kSweepThreshold;
  if (highPass) {
    if (sweep) {
      runTwoPole<true, true>(samples, start, end, envelope, frq, amt, res, key, b0, b1);
    } else {
      runTwoPole<true, false>(samples, start, end, envelope, frq, amt, res, key, b0, b1);
    }
  } else {
    if (sweep) {
      runTwoPole<false, true>(samples, start, end, envelope, frq, amt, res, key, b0, b1);
    } else {
      runTwoPole<false, false>(samples, start, end, envelope, frq, amt, res, key, b0, b1);
    }
  }
}

}  // namespace orvello

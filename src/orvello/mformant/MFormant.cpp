// The per-voice vowel filter and its coefficients.
#include "orvello/mformant/MFormant.h"

#include <array>

namespace orvello {

namespace {

// The limit is inclusive on both sides: an output of exactly 1e-06 or -1e-06 still counts as
// silent.
constexpr double kSilence = 1e-06;
constexpr std::size_t kOrder = 10;

// Per vowel: the input gain, then the gains of the last ten outputs.
struct VowelCoefficients {
  double input;
  std::array<double, kOrder> feedback;
};

constexpr std::array<VowelCoefficients, MFormant::kVowels> kCoefficients = {{
    // a
    {8.11044e-06,
     {8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289, -151.8651235, 89.09614114,
      -35.10298511, 8.388101016, -0.923313471}},
    // e
    {4.36215e-06,
     {8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248, -149.6496211, 87.78352223,
      -34.60687431, 8.282228154, -0.914150747}},
    // i
    {3.33819e-06,
     {8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618, -150.315433, 88.43409371,
      -34.98612086, 8.407803364, -0.932568035}},
    // o
    {1.13572e-06,
     {8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544, -154.3755513, 90.49663749,
      -35.58964535, 8.478996281, -0.929252233}},
    // u
    {4.09431e-07,
     {8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141, -153.2631681, 89.59539726,
      -35.12454591, 8.338655623, -0.910251753}},
}};

bool silent(double v) {
  return v >= -kSilence && v <= kSilence;
}

}  // namespace

std::unique_ptr<MFormant> NewMFormant() {
  return std::make_unique<MFormant>();
}

// Stores v unchecked; Run leaves the samples untouched for an index outside 0 to 4. The ten past
// outputs are kept, so a vowel change continues from the sound already ringing.
void MFormant::SetVowel(std::int64_t v) {
  power = true;
  vowel = v;
}

void MFormant::Disable() {
  power = false;
  Reset();
}

void MFormant::Reset() {
  m0 = m1 = m2 = m3 = m4 = m5 = m6 = m7 = m8 = m9 = 0.0;
}

// One small output may be just a zero crossing, so all ten must be small: the next output depends
// on each of them. A disabled filter answers false, not true.
bool MFormant::CheckToSilence() const {
  if (!power) return false;
  return silent(m0) && silent(m1) && silent(m2) && silent(m3) && silent(m4) && silent(m5) &&
         silent(m6) && silent(m7) && silent(m8) && silent(m9);
}

void MFormant::Run(double* samples, std::int64_t start, std::int64_t end) {
  if (!power) return;
  if (vowel < 0 || vowel >= kVowels) return;
  const VowelCoefficients& k = kCoefficients[static_cast<std::size_t>(vowel)];
  const double c0 = k.input;
  const double c1 = k.feedback[0], c2 = k.feedback[1], c3 = k.feedback[2];
  const double c4 = k.feedback[3], c5 = k.feedback[4], c6 = k.feedback[5];
  const double c7 = k.feedback[6], c8 = k.feedback[7], c9 = k.feedback[8];
  const double c10 = k.feedback[9];
  // The history is worked on in locals and stored back after the loop, so consecutive calls over
  // adjoining ranges act like one long call.
  double y0 = m0, y1 = m1, y2 = m2, y3 = m3, y4 = m4;
  double y5 = m5, y6 = m6, y7 = m7, y8 = m8, y9 = m9;
  for (std::int64_t i = start; i < end; ++i) {
    // Summed strictly left to right: the recursion is sensitive to rounding.
    const double y = c0 * samples[i] + c1 * y0 + c2 * y1 + c3 * y2 + c4 * y3 + c5 * y4 + c6 * y5 +
                     c7 * y6 + c8 * y7 + c9 * y8 + c10 * y9;
    // The input may be overwritten here because later steps read past outputs, not past inputs.
    samples[i] = y;
    // The shift runs from the oldest value to the newest; in the opposite order y would be copied
    // into every place.
    y9 = y8;
    y8 = y7;
    y7 = y6;
    y6 = y5;
    y5 = y4;
    y4 = y3;
    y3 = y2;
    y2 = y1;
    y1 = y0;
    y0 = y;
  }
  m0 = y0;
  m1 = y1;
  m2 = y2;
  m3 = y3;
  m4 = y4;
  m5 = y5;
  m6 = y6;
  m7 = y7;
  m8 = y8;
  m9 = y9;
}

}  // namespace orvello

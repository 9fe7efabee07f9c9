// How closely a lossy file's decoded samples follow the WAV they were encoded from.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testsupport {

// What a lossy codec keeps of a signal is its lower band: the codecs drop
// much of what lies high up, so the whole band compares poorly even for a
// sound file. The figures are of the sum of the two channels.
struct LossyMatch {
  // Frames the decoded samples lag behind the source (the encoder's delay
  // where the decoder did not take it off).
  std::int64_t lag = 0;
  // Below 4 kHz: the source's energy over the difference's, in dB.
  double lowBandDb = 0;
  // Frames of the source with no sound within a codec block of them, and
  // the largest decoded sample found there.
  std::int64_t silentFrames = 0;
  int silentPeak = 0;
};

namespace lossy {

constexpr double kRate = 44100.0;
constexpr double kBandHz = 4000.0;
// Codec blocks spread sound this far around it (an MP3 frame is 1152
// frames, a long Vorbis block 2048).
constexpr std::int64_t kBlockReach = 2048;
// An MP3 on a stream starts with a frame that decoders play as silence
// (1152 frames), then the encoder's and decoder's delay (about 1105).
constexpr std::int64_t kMaxLag = 4096;
// The lag is first looked for on sums of this many frames.
constexpr std::int64_t kCoarse = 8;

inline std::vector<double> Mono(const std::vector<std::int16_t>& stereo) {
  std::vector<double> m(stereo.size() / 2);
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = static_cast<double>(stereo[2 * i]) + stereo[2 * i + 1];
  }
  return m;
}

// The band below kBandHz: an eighth-order Butterworth low pass, four
// sections of two poles (their Q from the poles' angles).
inline std::vector<double> LowBand(std::vector<double> x) {
  for (const double q : {0.5098, 0.6013, 0.9000, 2.5629}) {
    const double w = 2 * M_PI * kBandHz / kRate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = (1 - std::cos(w)) / 2 / a0;
    const double b1 = (1 - std::cos(w)) / a0;
    const double a1 = -2 * std::cos(w) / a0;
    const double a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
  return x;
}

// The lag from..to at which b follows a most closely (largest correlation).
inline std::int64_t BestLag(const std::vector<double>& a, const std::vector<double>& b,
                            std::int64_t from, std::int64_t to) {
  const auto na = static_cast<std::int64_t>(a.size());
  const auto nb = static_cast<std::int64_t>(b.size());
  std::int64_t best = from;
  double most = -1e300;
  for (std::int64_t lag = from; lag <= to; ++lag) {
    double c = 0;
    for (std::int64_t i = std::max<std::int64_t>(0, -lag); i < na && i + lag < nb; ++i) {
      c += a[i] * b[i + lag];
    }
    if (c > most) {
      most = c;
      best = lag;
    }
  }
  return best;
}

inline std::vector<double> Coarse(const std::vector<double>& x) {
  std::vector<double> y(x.size() / kCoarse);
  for (std::size_t i = 0; i < y.size() * kCoarse; ++i) y[i / kCoarse] += x[i];
  return y;
}

}  // namespace lossy

// The figures for decoded taken lag frames late.
inline LossyMatch MatchLossyAt(const std::vector<std::int16_t>& source,
                               const std::vector<std::int16_t>& decoded, std::int64_t lag) {
  using namespace lossy;
  const std::vector<double> r = Mono(source);
  const std::vector<double> d = Mono(decoded);
  const auto n = static_cast<std::int64_t>(r.size());
  const auto nd = static_cast<std::int64_t>(d.size());
  LossyMatch m;
  m.lag = lag;
  std::vector<double> difference(r.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t j = i + lag;
    difference[i] = (j >= 0 && j < nd ? d[j] : 0.0) - r[i];
  }
  const std::vector<double> rl = LowBand(r);
  const std::vector<double> dl = LowBand(difference);
  double signal = 0;
  double error = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    signal += rl[i] * rl[i];
    error += dl[i] * dl[i];
  }
  m.lowBandDb = 10 * std::log10(signal / std::max(error, 1e-9));
  std::vector<std::int64_t> nextSound(r.size());
  std::int64_t next = n + kBlockReach + 1;
  for (std::int64_t i = n - 1; i >= 0; --i) {
    if (r[i] != 0) next = i;
    nextSound[i] = next;
  }
  std::int64_t lastSound = -kBlockReach - 1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (r[i] != 0) lastSound = i;
    if (i - lastSound <= kBlockReach || nextSound[i] - i <= kBlockReach) continue;
    ++m.silentFrames;
    const std::int64_t f = i + lag;
    if (f < 0 || f >= nd) continue;
    m.silentPeak = std::max({m.silentPeak, std::abs(int{decoded[2 * f]}),
                             std::abs(int{decoded[2 * f + 1]})});
  }
  return m;
}

// Aligns decoded on source by the lag of largest correlation over the whole
// piece (a stretch of one steady note would match at several lags), found
// on sums of frames first and then frame by frame near it; then measures.
inline LossyMatch MatchLossy(const std::vector<std::int16_t>& source,
                             const std::vector<std::int16_t>& decoded) {
  using namespace lossy;
  const std::vector<double> r = Mono(source);
  const std::vector<double> d = Mono(decoded);
  const std::int64_t near =
      kCoarse * BestLag(Coarse(r), Coarse(d), -kMaxLag / kCoarse, kMaxLag / kCoarse);
  return MatchLossyAt(source, decoded, BestLag(r, d, near - kCoarse, near + kCoarse));
}

}  // namespace testsupport

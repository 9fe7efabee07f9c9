// Multi-point envelopes: building the chain, stepping and releasing it.
#include "orvello/menvelope/MEnvelope.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "orvello/menvelope/MRamp.h"
#include "orvello/mmath/MMath.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

constexpr double kSampleRate = static_cast<double>(MUnits::kSampleRate);
// A release of zero (or less) lasts one MML time unit, 1/127 second.
constexpr double kDefaultReleaseSamples = kSampleRate / 127.0;
// Decibel exponent per level step: 2.4/255 for the 48 dB mode, 4.8/255 for 96 dB.
constexpr double kExponentStep48dB = 2.4 / 255.0;
constexpr double kExponentStep96dB = 4.8 / 255.0;
constexpr std::int64_t kMaxLevelIndex = MEnvelope::volumeLength - 1;

// Seconds to whole samples, truncated toward zero. Saturates instead of
// overflowing for absurd times, which then simply never end.
std::int64_t toSamples(double seconds) {
  return MNumeric::TruncSatSamples(seconds * kSampleRate);
}

// Level to an index into a volume row: trunc(level x 255). Levels of 256/255
// and above are silent; so are negative levels (clamped to index 0).
std::int64_t levelIndex(double level) {
  const double scaled = level * static_cast<double>(kMaxLevelIndex);
  if (!(scaled >= 0.0) || scaled >= static_cast<double>(MEnvelope::volumeLength)) return 0;
  return static_cast<std::int64_t>(scaled);
}

// Level change per sample from one point to the next. A segment of length 0
// is passed within a single sample, so its slope is never used; it is given
// as 0 rather than an infinity.
double slope(const MEnvelopePoint& from, const MEnvelopePoint& to) {
  if (to.Time == 0) return 0.0;
  return (to.Level - from.Level) / static_cast<double>(to.Time);
}

std::shared_ptr<MEnvelopePoint> makePoint(std::int64_t time, double level) {
  return std::make_shared<MEnvelopePoint>(time, level);
}

}  // namespace

MEnvelopePoint::~MEnvelopePoint() {
  std::shared_ptr<MEnvelopePoint> next = std::move(Next);
  while (next && next.use_count() == 1) {
    std::shared_ptr<MEnvelopePoint> after = std::move(next->Next);
    next = std::move(after);
  }
}

// The per-sample walk, with the envelope's state held in locals for a block
// and written back once at the end.
class MEnvelope::Walker {
 public:
  explicit Walker(MEnvelope& e)
      : envelope(e),
        point(e.currentPoint.get()),
        value(e.currentVal),
        step(e.step),
        releaseStep(e.releaseStep),
        counter(e.counter),
        time(e.timeInSamples),
        releasing(e.releasing),
        playing(e.playing) {}

  ~Walker() {
    envelope.currentVal = value;
    envelope.step = step;
    envelope.counter = counter;
    envelope.timeInSamples = time;
    envelope.playing = playing;
  }

  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Advances one sample (only while playing) and returns the new level.
  double advance() {
    if (releasing) {
      value -= releaseStep;
    } else if (point->Next) {
      bool moved = false;
      while (counter >= point->Next->Time) {
        counter = 0;
        moveToNext();
        moved = true;
        const MEnvelopePoint* next = point->Next.get();
        if (next == nullptr) {
          value = point->Level;
          break;
        }
        step = slope(*point, *next);
        value = point->Level;
      }
      if (!moved) value += step;
      ++counter;
    }
    if (releasing && value <= 0.0) {
      playing = false;
      value = 0.0;
    }
    ++time;
    return value;
  }

  // Advances over samples[start, end) and sets each sample to
  // gain(sample, level). The stretches where one rule holds (release, hold,
  // the inside of a segment) run in plain loops; only the samples that
  // change segment take the general step.
  template <typename Gain>
  void apply(double* samples, std::int64_t start, std::int64_t end, Gain gain) {
    std::int64_t i = start;
    while (i < end) {
      if (!playing) {
        std::fill(samples + i, samples + end, 0.0);
        return;
      }
      if (releasing) {
        i = release(samples, i, end, gain);
        continue;
      }
      const MEnvelopePoint* next = point->Next.get();
      if (next == nullptr) {  // holds at the last point
        const double v = value;
        for (std::int64_t k = i; k < end; ++k) samples[k] = gain(samples[k], v);
        time += end - i;
        return;
      }
      if (counter >= next->Time) {
        const double level = advance();
        samples[i] = gain(samples[i], level);
        ++i;
        continue;
      }
      const std::int64_t n = std::min(end - i, next->Time - counter);
      double* at = samples + i;
      value = MRamp::Walk(value, step, n,
                          [at, &gain](std::int64_t k, double level) { at[k] = gain(at[k], level); });
      counter += n;
      time += n;
      i += n;
    }
  }

 private:
  // The release from i on; returns where it stopped (end, or just after the
  // sample on which the level reached 0).
  template <typename Gain>
  std::int64_t release(double* samples, std::int64_t i, std::int64_t end, Gain gain) {
    double v = value;
    const double down = -releaseStep;  // v - releaseStep is v + (-releaseStep), to the last bit
    const std::int64_t from = i;
    bool ended = false;
    while (i < end) {
      // A run from a positive level stays positive: only a single sum can end the release.
      const MRamp::Run run = v > 0.0 ? MRamp::From(v, down) : MRamp::Run{};
      if (run.steps == 0) {
        v = v + down;
        if (v <= 0.0) {
          ended = true;
          break;
        }
        samples[i] = gain(samples[i], v);
        ++i;
        continue;
      }
      const std::int64_t n = std::min(run.steps, end - i);
      double* at = samples + i;
      v = MRamp::Walk(v, down, n,
                      [at, &gain](std::int64_t k, double level) { at[k] = gain(at[k], level); });
      i += n;
    }
    time += i - from;
    if (ended) {
      v = 0.0;
      playing = false;
      samples[i] = gain(samples[i], v);
      ++time;
      ++i;
    }
    value = v;
    return i;
  }

  // Segment changes are rare, so the shared link is updated in place; the
  // copy is taken before the old point can be released.
  void moveToNext() {
    std::shared_ptr<MEnvelopePoint> next = envelope.currentPoint->Next;
    envelope.currentPoint = std::move(next);
    point = envelope.currentPoint.get();
  }

  MEnvelope& envelope;
  const MEnvelopePoint* point;
  double value;
  double step;
  const double releaseStep;
  std::int64_t counter;
  std::int64_t time;
  const bool releasing;
  bool playing;
};

const MEnvelope::VolumeRows& MEnvelope::VolumeTable() {
  static const VolumeRows rows = [] {
    VolumeRows r{};
    for (std::int64_t mode = 0; mode < volumeModes; ++mode) r[mode][0] = 0.0;
    for (std::int64_t i = 1; i < volumeLength; ++i) {
      const double fromTop = static_cast<double>(i - kMaxLevelIndex);
      r[0][i] = static_cast<double>(i) / static_cast<double>(kMaxLevelIndex);
      r[1][i] = MMath::Pow(10.0, fromTop * kExponentStep48dB);
      r[2][i] = MMath::Pow(10.0, fromTop * kExponentStep96dB);
    }
    return r;
  }();
  return rows;
}

void MEnvelope::Boot() {
  (void)VolumeTable();
}

MEnvelope::MEnvelope(double attack, double decay, double sustain, double release) {
  envelopePoint = makePoint(0, 0.0);
  auto attackPoint = makePoint(toSamples(attack), 1.0);
  auto decayPoint = makePoint(toSamples(decay), sustain);
  attackPoint->Next = decayPoint;
  envelopePoint->Next = attackPoint;
  envelopeLastPoint = decayPoint;
  currentPoint = envelopePoint;
  SetRelease(release);
  playing = false;
  currentVal = 0.0;
  releasing = true;
  releaseStep = 0.0;
  step = 0.0;
  counter = 0;
  timeInSamples = 0;
}

std::unique_ptr<MEnvelope> NewMEnvelope(double attack, double decay, double sustain,
                                        double release) {
  return std::make_unique<MEnvelope>(attack, decay, sustain, release);
}

void MEnvelope::SetAttack(double attack) {
  // currentPoint may still walk the old chain; its shared links keep it alive.
  envelopePoint = makePoint(0, 0.0);
  envelopeLastPoint = makePoint(toSamples(attack), 1.0);
  envelopePoint->Next = envelopeLastPoint;
}

void MEnvelope::AddPoint(double time, double level) {
  auto point = makePoint(toSamples(time), level);
  envelopeLastPoint->Next = point;
  envelopeLastPoint = std::move(point);
}

void MEnvelope::SetRelease(double release) {
  releaseTime = release > 0.0 ? release * kSampleRate : kDefaultReleaseSamples;
  if (!playing || releasing) return;
  // Re-synchronise: find the position the elapsed time gives in the current chain.
  counter = timeInSamples;
  currentPoint = envelopePoint;
  while (currentPoint->Next && counter >= currentPoint->Next->Time) {
    std::shared_ptr<MEnvelopePoint> next = currentPoint->Next;
    currentPoint = std::move(next);
    counter -= currentPoint->Time;
  }
  if (const MEnvelopePoint* next = currentPoint->Next.get()) {
    step = slope(*currentPoint, *next);
    currentVal = step * static_cast<double>(counter) + currentPoint->Level;
  } else {
    currentVal = currentPoint->Level;
  }
}

void MEnvelope::TriggerEnvelope(bool zeroStart) {
  playing = true;
  releasing = false;
  currentPoint = envelopePoint;
  currentPoint->Level = zeroStart ? 0.0 : currentVal;
  currentVal = currentPoint->Level;
  step = slope(*currentPoint, *currentPoint->Next);
  counter = 0;
  timeInSamples = 0;
}

void MEnvelope::ReleaseEnvelope() {
  releasing = true;
  releaseStep = currentVal / releaseTime;
}

void MEnvelope::SoundOff() {
  ReleaseEnvelope();
  playing = false;
}

double MEnvelope::NextAmplitudeLinear() {
  if (!playing) return 0.0;
  Walker walker(*this);
  return walker.advance();
}

void MEnvelope::AmpSamplesLinear(double* samples, std::int64_t start, std::int64_t end,
                                 double amp) {
  Walker walker(*this);
  walker.apply(samples, start, end, [amp](double s, double level) { return s * (level * amp); });
}

void MEnvelope::AmpSamplesNonLinear(double* samples, std::int64_t start, std::int64_t end,
                                    double amp, std::int64_t volMode) {
  if (volMode < 0) volMode = 0;
  if (volMode >= volumeModes) volMode = volumeModes - 1;
  const auto& row = VolumeTable()[static_cast<std::size_t>(volMode)];
  Walker walker(*this);
  walker.apply(samples, start, end, [&row, amp](double s, double level) {
    return row[static_cast<std::size_t>(levelIndex(level))] * amp * s;
  });
}

}  // namespace orvello

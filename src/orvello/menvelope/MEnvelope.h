// Multi-point, piecewise-linear envelopes and their breakpoints.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace orvello {

// One breakpoint of an envelope chain. Points are shared: a running envelope
// keeps the chain it walks alive even after the definition has been replaced.
struct MEnvelopePoint {
  std::int64_t Time = 0;  // samples of the ramp that ends at this point
  double Level = 0.0;     // level reached at this point
  std::shared_ptr<MEnvelopePoint> Next;

  MEnvelopePoint() = default;
  MEnvelopePoint(std::int64_t time, double level) : Time(time), Level(level) {}
  MEnvelopePoint(const MEnvelopePoint&) = delete;
  MEnvelopePoint& operator=(const MEnvelopePoint&) = delete;
  // Unlinks the tail iteratively so that a very long chain cannot exhaust
  // the stack through nested destructors.
  ~MEnvelopePoint();
};

// Multi-point, piecewise-linear envelope running at 44100 samples per second.
// Times are given in seconds, levels as reals (1.0 = full).
class MEnvelope {
 public:
  static constexpr std::int64_t volumeLength = 256;
  static constexpr std::int64_t volumeModes = 3;
  using VolumeRows = std::array<std::array<double, volumeLength>, volumeModes>;

  // Builds the shared volume table (first call only).
  static void Boot();
  // The gain table of the non-linear volume modes: [mode][level index].
  static const VolumeRows& VolumeTable();

  MEnvelope(double attack, double decay, double sustain, double release);
  MEnvelope(const MEnvelope&) = delete;
  MEnvelope& operator=(const MEnvelope&) = delete;
  MEnvelope(MEnvelope&&) = default;
  MEnvelope& operator=(MEnvelope&&) = default;

  void SetAttack(double attack);
  void AddPoint(double time, double level);
  void SetRelease(double release);
  void TriggerEnvelope(bool zeroStart);
  void ReleaseEnvelope();
  void SoundOff();
  bool IsPlaying() const { return playing; }
  bool IsReleasing() const { return releasing; }

  double NextAmplitudeLinear();
  void AmpSamplesLinear(double* samples, std::int64_t start, std::int64_t end, double amp);
  void AmpSamplesNonLinear(double* samples, std::int64_t start, std::int64_t end, double amp,
                           std::int64_t volMode);

  std::shared_ptr<MEnvelopePoint> envelopePoint;      // start point of the chain
  std::shared_ptr<MEnvelopePoint> envelopeLastPoint;  // AddPoint appends after it
  std::shared_ptr<MEnvelopePoint> currentPoint;       // start of the running segment
  double releaseTime = 0.0;                           // samples, with fraction
  double currentVal = 0.0;
  double releaseStep = 0.0;
  bool releasing = true;
  double step = 0.0;
  bool playing = false;
  std::int64_t counter = 0;
  std::int64_t timeInSamples = 0;

 private:
  class Walker;
};

std::unique_ptr<MEnvelope> NewMEnvelope(double attack, double decay, double sustain,
                                        double release);

}  // namespace orvello

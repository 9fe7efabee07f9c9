// Per-frame cost of the envelope paths, the four filters and the formant.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfilter/MFilter.h"
#include "orvello/mformant/MFormant.h"
#include "orvello/mfrequency/MFrequency.h"

namespace {

constexpr std::int64_t kFrames = 8192;

// One period is 100 frames, rising in steps of 0.02 from -1.0 at frame 0 to 0.98 at frame 99. As
// 8192 is not a multiple of 100, the last period of a chunk stops after 92 frames.
std::vector<double> saw() {
  std::vector<double> v(kFrames);
  for (std::int64_t i = 0; i < kFrames; ++i) v[i] = static_cast<double>(i % 100) / 50.0 - 1.0;
  return v;
}

enum class EnvPath { Ramp, Hold, Release, NonLinear };

// Ramp: a long attack segment; Hold: the last point's level; Release: a
// release that never ends within the run; NonLinear: the 48 dB mode.
void envelopePath(benchmark::State& state, EnvPath path) {
  orvello::MEnvelope::Boot();
  // Only Hold gets a zero first time, so that no ramp is left to run; the other paths get 1e6
  // there. The last argument is the equally long release.
  orvello::MEnvelope env(path == EnvPath::Hold ? 0.0 : 1e6, 0.0, 1.0, 1e6);
  const std::vector<double> in = saw();
  std::vector<double> buf(kFrames);
  env.TriggerEnvelope(true);
  if (path == EnvPath::Hold) env.NextAmplitudeLinear();
  if (path == EnvPath::Release) {
    // Steps the attack before the key is released, so that the release has a level above the
    // starting one to fall from. This runs outside the timed loop.
    for (int i = 0; i < 100; ++i) env.NextAmplitudeLinear();
    env.ReleaseEnvelope();
  }
  for (auto _ : state) {
    // The envelope scales buf in place, so each pass needs fresh input; without the copy the 0.8
    // gain would compound from pass to pass. The copy is part of the measured time.
    buf = in;
    if (path == EnvPath::NonLinear) {
      env.AmpSamplesNonLinear(buf.data(), 0, kFrames, 0.8, 1);
    } else {
      env.AmpSamplesLinear(buf.data(), 0, kFrames, 0.8);
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_EnvelopeRamp(benchmark::State& s) { envelopePath(s, EnvPath::Ramp); }
void BM_EnvelopeHold(benchmark::State& s) { envelopePath(s, EnvPath::Hold); }
void BM_EnvelopeRelease(benchmark::State& s) { envelopePath(s, EnvPath::Release); }
void BM_EnvelopeNonLinear(benchmark::State& s) { envelopePath(s, EnvPath::NonLinear); }

void BM_EnvelopeNextAmplitude(benchmark::State& state) {
  orvello::MEnvelope env(1e6, 0.0, 1.0, 1e6);
  env.TriggerEnvelope(true);
  for (auto _ : state) {
    double sum = 0.0;
    // Summing the results, and handing the sum to DoNotOptimize, keeps the compiler from dropping
    // the calls.
    for (std::int64_t i = 0; i < kFrames; ++i) sum += env.NextAmplitudeLinear();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Switch as the filter's sw; amt 0 keeps the two-pole coefficient fixed, a
// non-zero amount sweeps it with envelope 2 every frame.
void BM_Filter(benchmark::State& state) {
  orvello::MFrequency::Boot();
  orvello::MEnvelope::Boot();
  orvello::MFilter filter;
  filter.SetSwitch(state.range(0));
  const double amt = static_cast<double>(state.range(1));
  orvello::MEnvelope env(0.0, 30.0 / 127.0, 0.0, 1.0);
  env.TriggerEnvelope(true);
  const std::vector<double> in = saw();
  std::vector<double> buf(kFrames);
  for (auto _ : state) {
    buf = in;
    filter.Run(buf.data(), 0, kFrames, env, 8000, amt, 0.5, 440.0);
    benchmark::DoNotOptimize(buf.data());
    // With a sustain of 0 the envelope falls away, so it is struck again to keep the sweep going.
    // The test comes once per chunk, after the filter has run, not per frame.
    if (!env.IsPlaying() || env.IsReleasing()) env.TriggerEnvelope(true);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Formant(benchmark::State& state) {
  orvello::MFormant formant;
  formant.SetVowel(state.range(0));
  const std::vector<double> in = saw();
  std::vector<double> buf(kFrames);
  for (auto _ : state) {
    // Only the samples are renewed; the formant object itself is carried from one pass to the
    // next.
    buf = in;
    formant.Run(buf.data(), 0, kFrames);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

BENCHMARK(BM_EnvelopeRamp);
BENCHMARK(BM_EnvelopeHold);
BENCHMARK(BM_EnvelopeRelease);
BENCHMARK(BM_EnvelopeNonLinear);
BENCHMARK(BM_EnvelopeNextAmplitude);
// {switch, amount}: two-pole low/high-pass fixed and swept, ladder low/high-pass.
BENCHMARK(BM_Filter)->Args({1, 0})->Args({1, 5000})->Args({-1, 0})->Args({2, 0})->Args({-2, 5000});
BENCHMARK(BM_Formant)->Arg(0);

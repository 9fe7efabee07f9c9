// Per-frame cost of whole voices: oscillator, envelopes, filter and the mix
// into the stereo buffer, as a track renders them between two events; and
// what making a voice costs, in time and in heap bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace {

constexpr std::int64_t kFrames = 8192;

enum class Voice { Plain, LfoFilter, PhaseModulated, Fm };

// The default envelope 1 holds at its sustain level, so a voice keyed once
// keeps sounding.
void renderVoice(benchmark::State& state, Voice kind) {
  orvello::MFrequency::Boot();
  orvello::MOscillator::Boot();
  orvello::MEnvelope::Boot();
  const orvello::MOscDefinitions definitions;
  orvello::MOscDraws draws;
  orvello::MChannelContext context(definitions, draws, kFrames, 1, 1);
  orvello::MZeroBuffer<double> work(kFrames);
  orvello::MChannel ch(context);
  switch (kind) {
    case Voice::Plain:
      break;
    case Voice::LfoFilter:
      ch.SetLFOFMSF(1, 0);  // sine LFO
      ch.SetLFODPWD(40, 6.0);
      ch.SetLFOTarget(0);  // on pitch
      ch.SetLpfSwtAmt(1, 50);
      ch.SetLpfFrqRes(80, 40);
      break;
    case Voice::PhaseModulated: {
      double* pipe = context.Pipe(0);
      for (std::int64_t i = 0; i < kFrames; ++i) pipe[i] = static_cast<double>(i % 64) / 32.0 - 1.0;
      ch.SetForm(0, 0);
      ch.SetInput(3, 0);
      break;
    }
    case Voice::Fm:
      ch.SetForm(14, 0);
      break;
  }
  ch.NoteOn(69, 100);
  std::vector<double> stereo(2 * kFrames);
  for (auto _ : state) {
    // An FM note dies away with its timbre's envelopes after about 30 s:
    // release the key and strike it again, as the next note would.
    if (!ch.IsPlaying()) {
      ch.NoteOff(69);
      ch.NoteOn(69, 100);
    }
    ch.Samples(stereo.data(), work.data(), kFrames, 0, kFrames);
    benchmark::DoNotOptimize(stereo.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Makes voices as a render does, and counts the heap bytes (malloc's own
// count, headers included) a voice holds once made, once its LFO has run,
// and once it has played a note on the FM voice.
void BM_VoiceMade(benchmark::State& state) {
  orvello::MFrequency::Boot();
  orvello::MOscillator::Boot();
  orvello::MEnvelope::Boot();
  const orvello::MOscDefinitions definitions;
  orvello::MOscDraws draws;
  orvello::MChannelContext context(definitions, draws, kFrames, 1, 1);
  for (auto _ : state) {
    auto ch = orvello::NewMChannel(context);
    benchmark::DoNotOptimize(ch.get());
  }
  constexpr int kVoices = 256;
  std::vector<std::unique_ptr<orvello::MChannel>> voices;
  voices.reserve(kVoices);
  const auto used = [] { return static_cast<double>(mallinfo2().uordblks); };
  const double before = used();
  for (int i = 0; i < kVoices; ++i) voices.push_back(orvello::NewMChannel(context));
  const double made = used();
  for (auto& v : voices) {
    v->SetLFOFMSF(1, 0);
    v->SetLFODPWD(20, 5.0);
  }
  const double lfo = used();
  for (auto& v : voices) {
    v->SetForm(14, 0);
    v->NoteOn(60, 100);
  }
  const double fm = used();
  state.counters["heap_bytes_per_voice"] = (made - before) / kVoices;
  state.counters["lfo_bytes_per_voice"] = (lfo - made) / kVoices;
  state.counters["fm_bytes_per_voice"] = (fm - lfo) / kVoices;
}

void BM_VoicePlain(benchmark::State& s) { renderVoice(s, Voice::Plain); }
void BM_VoiceLfoFilter(benchmark::State& s) { renderVoice(s, Voice::LfoFilter); }
void BM_VoicePhaseModulated(benchmark::State& s) { renderVoice(s, Voice::PhaseModulated); }
void BM_VoiceFm(benchmark::State& s) { renderVoice(s, Voice::Fm); }

}  // namespace

BENCHMARK(BM_VoicePlain);
BENCHMARK(BM_VoiceLfoFilter);
BENCHMARK(BM_VoicePhaseModulated);
BENCHMARK(BM_VoiceFm);
BENCHMARK(BM_VoiceMade);

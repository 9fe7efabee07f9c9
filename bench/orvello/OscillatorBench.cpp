// Per-frame cost of every oscillator module, one chunk of frames at a time,
// as a voice renders them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"

namespace {

constexpr std::int64_t kFrames = 8192;
// o5a: the channel hands every note-on's number to the modules whose rate
// follows a register index (the noises, DPCM, FM) and its pitch to all.
constexpr std::int64_t kNote = 69;

orvello::IOscMod* keyed(orvello::MOscillator& set, std::int64_t form) {
  orvello::IOscMod* mod = set.SetForm(form);
  mod->SetFrequency(440.0);
  mod->SetNoteNo(kNote);
  if (form == orvello::MOscillator::kOPM) set.OPM().NoteOn();
  return mod;
}

// A set of the built-in definitions.
struct Set {
  const orvello::MOscDefinitions definitions;
  orvello::MOscDraws draws;
  orvello::MOscillator set{definitions, draws};
};

// Times render(out), which makes one chunk of frames into out.
template <typename Render>
void timeChunks(benchmark::State& state, Render render) {
  std::vector<double> out(kFrames);
  for (auto _ : state) {
    render(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_OscModule(benchmark::State& state) {
  Set made;
  orvello::MOscillator& set = made.set;
  orvello::IOscMod* mod = keyed(set, state.range(0));
  timeChunks(state, [mod](double* out) { mod->Samples(out, 0, kFrames); });
}

// The same with hard sync read from a master that restarts the phase every
// 100 frames.
void BM_OscModuleSyncIn(benchmark::State& state) {
  Set made;
  orvello::MOscillator& set = made.set;
  orvello::IOscMod* mod = keyed(set, state.range(0));
  auto sync = std::make_unique<bool[]>(kFrames);
  for (std::int64_t i = 0; i < kFrames; ++i) sync[i] = i % 100 == 0;
  timeChunks(state, [mod, &sync](double* out) {
    mod->SamplesWithSyncIn(out, sync.get(), 0, kFrames);
  });
}

// A module never keyed, as an LFO uses it: the Game Boy noises keep their
// construction-time rate, thousands of table entries a frame.
void BM_OscModuleUnkeyed(benchmark::State& state) {
  Set made;
  orvello::MOscillator& set = made.set;
  orvello::IOscMod* mod = set.SetForm(state.range(0));
  timeChunks(state, [mod](double* out) { mod->Samples(out, 0, kFrames); });
}

}  // namespace

// Forms: 0 sine, 1 saw, 2 triangle, 3 pulse, 4 white noise, 5 FC pulse,
// 6 FC triangle, 7 FC noise, 8 FC short noise, 9 DPCM, 10 GB wave,
// 11 GB long noise, 12 GB short noise, 13 user wave, 14 FM.
BENCHMARK(BM_OscModule)->DenseRange(0, 14);
BENCHMARK(BM_OscModuleSyncIn)->Arg(0)->Arg(3);
// 11 Game Boy long noise, 12 Game Boy short noise.
BENCHMARK(BM_OscModuleUnkeyed)->Arg(11)->Arg(12);

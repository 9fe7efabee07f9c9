// Benchmarks of the FM chip: one keyed channel mixed with and without its LFO.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fmchip/opm/OPM.h"
#include "orvello/mrandom/MRandom.h"

namespace {

// A stream of the engine's random source, as a chip draws from it.
class Draws final : public fmchip::OPM::DrawSource {
 public:
  std::int64_t Next15() override { return random.NextInt15(); }
  orvello::MRandom random = orvello::MRandom::AfterNoiseTable();
};

// Channel 0 with four full-level operators keyed, as a voice plays them.
std::unique_ptr<fmchip::OPM> keyedChip(bool lfo) {
  static Draws draws;
  [[maybe_unused]] static const bool tables = [] {
    Draws table;
    fmchip::OPM::BuildTables(table);
    return true;
  }();
  auto fm = fmchip::NewOPM(draws);
  fm->Initialize(fmchip::OPM::kClock, fmchip::OPM::kRate);
  fm->SetReg(0x20, 0xC0 | (5 << 3) | 4);
  fm->SetReg(0x28, 0x4A);
  for (int s = 0; s < 4; ++s) {
    fm->SetReg(0x40 + 8 * s, 0x31);
    fm->SetReg(0x60 + 8 * s, 10);
    fm->SetReg(0x80 + 8 * s, 0x1F);
    fm->SetReg(0xA0 + 8 * s, (lfo ? 0x80 : 0) | 5);
    fm->SetReg(0xE0 + 8 * s, 0x27);
  }
  if (lfo) {
    fm->SetReg(0x18, 0xC8);
    fm->SetReg(0x19, 0x80 | 40);
    fm->SetReg(0x19, 30);
    fm->SetReg(0x1B, 2);
    fm->SetReg(0x38, 0x52);
  }
  fm->SetReg(0x08, 0x78);
  return fm;
}

void mixPerSample(benchmark::State& state, bool lfo) {
  auto fm = keyedChip(lfo);
  const auto frames = static_cast<std::int64_t>(state.range(0));
  std::vector<double> out(static_cast<std::size_t>(frames));
  for (auto _ : state) {
    // Re-key now and then so the envelope never reaches silence.
    fm->SetReg(0x08, 0x00);
    fm->SetReg(0x08, 0x78);
    fm->Mix(out.data(), 0, frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_OPMMix(benchmark::State& state) { mixPerSample(state, false); }
void BM_OPMMixLfo(benchmark::State& state) { mixPerSample(state, true); }

}  // namespace

BENCHMARK(BM_OPMMix)->Arg(1)->Arg(32768);
BENCHMARK(BM_OPMMixLfo)->Arg(1)->Arg(32768);

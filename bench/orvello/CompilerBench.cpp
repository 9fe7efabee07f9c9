// The compiler's cost on a piece of about 100 KiB: every pass from comments
// to the command interpreter, without rendering.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "orvello/mml/MML.h"

namespace {

// Tracks of notes with the commands a real piece uses: tempo, octaves,
// lengths, volumes, at-commands, a macro, repeats, chords and group notes.
std::string hundredKiBPiece() {
  std::string text = "/* generated */\n#TITLE{bench}\n$a=cdefgab<c>;\nt140\n";
  const std::string phrase =
      "@3 o4 l8 v12 q12 $a r4 /:2 c+d-e f16g16 :/ [ceg]4 {cde}4 @e1,0,20,60,10 "
      "@l20,6 @mh0,100,40,0,3,0 @f1,60,40,60 <c>b a g & g2 ;\n";
  while (text.size() < 100 * 1024) text += phrase;
  return text;
}

void BM_CompilePiece(benchmark::State& state) {
  const std::string text = hundredKiBPiece();
  orvello::MML mml;
  for (auto _ : state) {
    mml.compile(text);
    benchmark::DoNotOptimize(mml.tracks.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_CompilePiece)->Unit(benchmark::kMillisecond);

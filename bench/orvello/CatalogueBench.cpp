// Renders a catalogue of pieces in one process through the library, on a given number of threads.
//
// Usage: orvello_catalogue_bench THREADS OUTDIR PIECE...
// Each piece is compiled and rendered (one render thread each, the pieces
// side by side on THREADS threads) and written to OUTDIR as the program's
// WAV file of the same base name, so that a script can compare the files
// with the program's. Prints the pieces, the wall time and the pieces per
// second on standard output.
#include <orvello/render.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program's file: its header, then the samples little-endian (as they
// are in memory here).
bool writeWav(const fs::path& path, const orvello::Rendering& r) {
  static_assert(std::endian::native == std::endian::little);
  const auto header = orvello::WavFileHeader(r.Frames());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(r.samples.data()),
            static_cast<std::streamsize>(2 * r.samples.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: orvello_catalogue_bench THREADS OUTDIR PIECE...\n");
    return 2;
  }
  const int threads = std::max(1, std::atoi(argv[1]));
  const fs::path outDir = argv[2];
  const std::vector<fs::path> pieces(argv + 3, argv + argc);
  // The texts are read before the clock starts: the figure is the engine's.
  std::vector<std::string> texts;
  for (const fs::path& p : pieces) texts.push_back(readFile(p));

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      orvello::RenderOptions options;
      options.threads = 1;
      for (std::size_t i = next++; i < pieces.size(); i = next++) {
        const orvello::Rendering r = orvello::Render(orvello::CompiledPiece(texts[i]), options);
        const fs::path out = outDir / pieces[i].filename().replace_extension(".wav");
        if (!r.error.empty() || !writeWav(out, r)) failed = true;
      }
    });
  }
  for (auto& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu pieces on %d threads: %.3f s, %.1f pieces/s\n", pieces.size(), threads, seconds,
              static_cast<double>(pieces.size()) / seconds);
  return failed ? 1 : 0;
}

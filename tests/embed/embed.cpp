// Renders a piece through the installed library and compares it with the WAV
// file the program wrote for the same piece: same samples, and as a stream
// behind the library's header the same bytes.
#include <orvello/render.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 44;

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed piece.orv piece.wav\n");
    return 2;
  }
  const std::string wav = readFile(argv[2]);
  if (wav.size() < kHeaderBytes) {
    std::fprintf(stderr, "%s: no WAV header\n", argv[2]);
    return 1;
  }
  const orvello::Rendering r = orvello::Render(readFile(argv[1]));
  const std::size_t dataBytes = wav.size() - kHeaderBytes;
  if (r.samples.size() * 2 != dataBytes) {
    std::fprintf(stderr, "length: library %zu bytes, program %zu bytes\n", r.samples.size() * 2,
                 dataBytes);
    return 1;
  }
  bool sounding = false;
  for (std::size_t i = 0; i < r.samples.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(wav[kHeaderBytes + 2 * i]);
    const auto hi = static_cast<std::uint8_t>(wav[kHeaderBytes + 2 * i + 1]);
    const auto fromFile = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    if (fromFile != r.samples[i]) {
      std::fprintf(stderr, "sample %zu: library %d, program %d\n", i, r.samples[i], fromFile);
      return 1;
    }
    sounding = sounding || fromFile != 0;
  }
  if (!sounding) {
    std::fprintf(stderr, "the piece is silent: nothing was compared\n");
    return 1;
  }
  // The options reach the installed library: stems from the same render
  // leave the mix as it is, one per music track, each as long as the mix.
  orvello::RenderOptions options;
  options.stems = true;
  const orvello::Rendering withStems = orvello::Render(readFile(argv[1]), options);
  if (withStems.samples != r.samples || withStems.tracks < 1 ||
      withStems.stems.size() != static_cast<std::size_t>(withStems.tracks)) {
    std::fprintf(stderr, "stems: the mix changed or %zu stems for %lld tracks\n",
                 withStems.stems.size(), static_cast<long long>(withStems.tracks));
    return 1;
  }
  for (const auto& stem : withStems.stems) {
    if (stem.size() != r.samples.size()) {
      std::fprintf(stderr, "stems: a stem of %zu samples\n", stem.size());
      return 1;
    }
  }
  // Compiled once and streamed in reads of 4096 frames, behind the
  // library's header: the program's file byte for byte.
  const orvello::CompiledPiece piece(readFile(argv[1]));
  orvello::Stream stream(piece);
  const auto header = orvello::WavFileHeader(stream.TotalFrames());
  std::string streamed(header.begin(), header.end());
  std::vector<std::int16_t> out(2 * 4096);
  while (const std::int64_t n = stream.Read(out.data(), 4096)) {
    for (std::int64_t i = 0; i < 2 * n; ++i) {
      streamed += static_cast<char>(static_cast<std::uint16_t>(out[i]) & 0xFF);
      streamed += static_cast<char>(static_cast<std::uint16_t>(out[i]) >> 8);
    }
  }
  if (streamed != wav) {
    std::fprintf(stderr, "stream: %zu bytes unlike the program's %zu\n", streamed.size(), wav.size());
    return 1;
  }
  std::printf("%s: %zu frames equal, %zu stems, the stream is the file\n", argv[1],
              r.samples.size() / 2, withStems.stems.size());
  return 0;
}

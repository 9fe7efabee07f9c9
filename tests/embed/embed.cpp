// Renders a piece through the installed library and compares it with the WAV
// files the program wrote for the same piece (with --stems): same samples,
// each track's stem too, and as a stream behind the library's header the
// same bytes.
#include <orvello/render.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 44;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the data part of a program's WAV file is samples, saying where
// they first differ; sounding tells whether any sample is not zero.
bool sameSamples(const std::string& what, const std::string& wav,
                 const std::vector<std::int16_t>& samples, bool& sounding) {
  if (wav.size() < kHeaderBytes) {
    std::fprintf(stderr, "%s: no WAV header\n", what.c_str());
    return false;
  }
  const std::size_t dataBytes = wav.size() - kHeaderBytes;
  if (samples.size() * 2 != dataBytes) {
    std::fprintf(stderr, "%s: length: library %zu bytes, program %zu bytes\n", what.c_str(),
                 samples.size() * 2, dataBytes);
    return false;
  }
  sounding = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(wav[kHeaderBytes + 2 * i]);
    const auto hi = static_cast<std::uint8_t>(wav[kHeaderBytes + 2 * i + 1]);
    const auto fromFile = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    if (fromFile != samples[i]) {
      std::fprintf(stderr, "%s: sample %zu: library %d, program %d\n", what.c_str(), i, samples[i],
                   fromFile);
      return false;
    }
    sounding = sounding || fromFile != 0;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed piece.orv piece.wav\n");
    return 2;
  }
  const std::string wav = readFile(argv[2]);
  const orvello::Rendering r = orvello::Render(readFile(argv[1]));
  bool sounding = false;
  if (!sameSamples(argv[2], wav, r.samples, sounding)) return 1;
  if (!sounding) {
    std::fprintf(stderr, "the piece is silent: nothing was compared\n");
    return 1;
  }
  // The options reach the installed library: stems from the same render
  // leave the mix as it is, one per music track, each as long as the mix and
  // the program's file of it (NAME.trackN.wav beside NAME.wav, written for a
  // track that sounds; a track without one is silent).
  orvello::RenderOptions options;
  options.stems = true;
  const orvello::Rendering withStems = orvello::Render(readFile(argv[1]), options);
  if (withStems.samples != r.samples || withStems.tracks < 1 ||
      withStems.stems.size() != static_cast<std::size_t>(withStems.tracks)) {
    std::fprintf(stderr, "stems: the mix changed or %zu stems for %lld tracks\n",
                 withStems.stems.size(), static_cast<long long>(withStems.tracks));
    return 1;
  }
  const std::string base = std::filesystem::path(argv[2]).replace_extension().string();
  for (std::size_t t = 0; t < withStems.stems.size(); ++t) {
    const auto& stem = withStems.stems[t];
    if (stem.size() != r.samples.size()) {
      std::fprintf(stderr, "stems: a stem of %zu samples\n", stem.size());
      return 1;
    }
    const std::string file = base + ".track" + std::to_string(t + 1) + ".wav";
    if (std::ifstream(file).good()) {
      if (!sameSamples(file, readFile(file), stem, sounding)) return 1;
    } else if (std::any_of(stem.begin(), stem.end(), [](std::int16_t v) { return v != 0; })) {
      std::fprintf(stderr, "stems: track %zu sounds, but the program wrote no %s\n", t + 1,
                   file.c_str());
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
  std::printf("%s: %zu frames equal, %zu stems the program's, the stream is the file\n", argv[1],
              r.samples.size() / 2, withStems.stems.size());
  return 0;
}

// The WAV header's fields and their bytes.
#include "orvello/session/WavHeader.h"

#include <algorithm>

#include "orvello/session/SessionPlan.h"

namespace orvello {

namespace {
// Builds the header and the loop chunk as fixed-size byte arrays, appending each field in file
// order with its low byte first. Layout states the same offsets that Of produces by appending, so
// the two must change together.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint32_t kFormatChunkLength = 16;
}  // namespace

// The entries leave no gap: each offset is the one before plus its size, as 16 + 4 = 20, and the
// last ends at 40 + 4 = 44.
const std::array<WavHeader::Field, 12> WavHeader::Layout = {{
    {0, 4, "RIFF"},
    RiffSize,
    {8, 8, "WAVEfmt"},
    {16, 4, "format length"},
    {20, 2, "format"},
    {22, 2, "channels"},
    {24, 4, "frames per second"},
    {28, 4, "bytes per second"},
    {32, 2, "bytes per frame"},
    {34, 2, "bits per sample"},
    {36, 4, "data"},
    DataSize,
}};

std::array<std::uint8_t, 4> WavHeader::SizeBytes(std::int64_t n) {
  // The unsigned casts keep the value modulo 2^32: 4294967300 becomes 4, stored as 4, 0, 0, 0.
  return LittleEndian(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}

std::array<std::uint8_t, WavHeader::Bytes> WavHeader::Of(std::int64_t riffBytes,
                                                         std::int64_t dataBytes) {
  std::array<std::uint8_t, Bytes> out{};
  auto at = out.begin();
  // A field's width is that of the value's type, so the casts below set the layout: a 16-bit value
  // takes two bytes, a 32-bit one four. A wrong cast would shift every field after it.
  const auto put = [&at](const auto& bytes) { at = std::copy(bytes.begin(), bytes.end(), at); };
  const auto text = [&at](const char* s, std::size_t n) { at = std::copy(s, s + n, at); };
  text("RIFF", 4);
  put(SizeBytes(riffBytes));
  text("WAVEfmt ", 8);
  put(LittleEndian(kFormatChunkLength));
  put(LittleEndian(kFormatPcm));
  put(LittleEndian(static_cast<std::uint16_t>(SessionPlan::Channels)));
  put(LittleEndian(static_cast<std::uint32_t>(SessionPlan::SampleRate)));
  put(LittleEndian(static_cast<std::uint32_t>(SessionPlan::BytesPerSecond)));
  put(LittleEndian(static_cast<std::uint16_t>(SessionPlan::BytesPerFrame)));
  put(LittleEndian(static_cast<std::uint16_t>(8 * SessionPlan::BytesPerSample)));
  text("data", 4);
  put(SizeBytes(dataBytes));
  return out;
}

std::array<std::uint8_t, WavHeader::LoopChunkBytes> WavHeader::LoopChunk(std::int64_t start,
                                                                         std::int64_t frames) {
  // No maker or product, a frame's length in nanoseconds, MIDI note 60 with
  // no fraction, no SMPTE offset, one loop and no sampler data; the loop:
  // identifier 0, forward, its first and last frame, no fraction, played
  // for ever.
  constexpr std::int64_t kNanosecondsPerFrame = 1000000000 / SessionPlan::SampleRate;
  constexpr std::int64_t kUnityNote = 60;
  // The chunk's size leaves out its own id and size field: 68 - 8 = 60. The loop's end is
  // inclusive, so start 100 with 50 frames gives 149.
  const std::int64_t fields[] = {LoopChunkBytes - 8, 0, 0, kNanosecondsPerFrame, kUnityNote, 0, 0,
                                 0, 1, 0, 0, 0, start, start + frames - 1, 0, 0};
  // The id takes four bytes and the sixteen fields four each, 4 + 64 = 68, which fills the array
  // exactly.
  std::array<std::uint8_t, LoopChunkBytes> out{'s', 'm', 'p', 'l'};
  auto at = out.begin() + 4;
  for (const std::int64_t v : fields) {
    const auto bytes = LittleEndian(static_cast<std::uint32_t>(v));
    at = std::copy(bytes.begin(), bytes.end(), at);
  }
  return out;
}

}  // namespace orvello

// Following an encoded stream's units, and cutting it short on one.
#include "orvello2wav/EncodedUnits.h"

#include <algorithm>
#include <array>

namespace orvello {

namespace {

// FLAC: the signature and the STREAMINFO block (its header and 34 bytes).
constexpr std::size_t kFlacStreamInfoEnd = 42;
constexpr std::int64_t kFlacFrameSizes = 12;   // minimum and maximum frame size, 3 bytes each
constexpr std::int64_t kFlacSampleCount = 21;  // 4 bits of it, then 4 bytes
constexpr std::int64_t kFlacChecksum = 26;     // 16 bytes
constexpr std::size_t kFlacChecksumBytes = 16;

// Ogg: the page header's fixed part and its fields.
constexpr std::size_t kOggHeader = 27;
constexpr std::size_t kOggGranule = 6;
constexpr std::size_t kOggSegments = 26;

// MP3 (MPEG-1 Layer III at 44.1 kHz, as the encoder writes): frames of 1152
// samples; the first is the Xing frame, which holds no audio, its tag after
// the stereo side information.
constexpr std::int64_t kMp3FrameSamples = 1152;
constexpr std::int64_t kMp3XingTag = 36;
constexpr std::uint32_t kXingFramesAndBytes = 3;
constexpr std::array<std::int64_t, 16> kMp3Kbps = {0,   32,  40,  48,  56,  64,  80,  96,
                                                   112, 128, 160, 192, 224, 256, 320, 0};

// Bytes of an MPEG frame whose header is h, or 0 for one that is not ours.
std::int64_t Mp3FrameBytes(const std::vector<std::uint8_t>& h) {
  const bool mpeg1Layer3 = h[0] == 0xFF && (h[1] & 0xFE) == 0xFA;
  const std::int64_t kbps = kMp3Kbps[h[2] >> 4];
  const bool at44100 = ((h[2] >> 2) & 3) == 0;
  if (!mpeg1Layer3 || kbps == 0 || !at44100) return 0;
  return 144000 * kbps / 44100 + ((h[2] >> 1) & 1);
}

// The samples of a FLAC frame, from its header (0 when it cannot be read).
std::int64_t FlacBlockSize(const std::uint8_t* f, std::size_t size) {
  if (size < 5) return 0;
  const int code = f[2] >> 4;
  if (code == 1) return 192;
  if (code >= 2 && code <= 5) return std::int64_t{576} << (code - 2);
  if (code >= 8) return std::int64_t{256} << (code - 8);
  if (code != 6 && code != 7) return 0;
  // After the frame number, coded as UTF-8 is: its first byte's leading
  // ones count its bytes (none: one byte).
  std::size_t ones = 0;
  while (ones < 8 && ((f[4] << ones) & 0x80) != 0) ++ones;
  const std::size_t at = 4 + std::max<std::size_t>(ones, 1);
  if (code == 6) return at < size ? f[at] + 1 : 0;
  return at + 1 < size ? (f[at] << 8 | f[at + 1]) + 1 : 0;
}

std::vector<std::uint8_t> BigEndian32(std::uint64_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace

EncodedUnits::EncodedUnits(OutputFormat::Kind k) : kind(k) {}

void EncodedUnits::Wrote(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  if (offset != end || size == 0) return;
  switch (kind) {
    case OutputFormat::Kind::Flac:
      flacWrite(offset, data, size);
      break;
    case OutputFormat::Kind::Ogg:
      oggWrite(offset, data, size);
      break;
    case OutputFormat::Kind::Mp3:
      mp3Bytes(offset, data, size);
      break;
    case OutputFormat::Kind::Wav:
    case OutputFormat::Kind::Midi:
      break;
  }
  end = offset + static_cast<std::int64_t>(size);
}

// The encoder writes each frame whole, in one write, and it is the only
// write that starts with the frame sync code.
void EncodedUnits::flacWrite(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size && streamInfo.size() < kFlacStreamInfoEnd; ++i) {
    streamInfo.push_back(data[i]);
  }
  if (size < 2 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8) return;
  if (audioStart < 0) audioStart = offset;
  const std::int64_t before = units.empty() ? 0 : units.back().frames;
  units.push_back({offset + static_cast<std::int64_t>(size), before + FlacBlockSize(data, size)});
}

// The encoder writes each page's header in one write, its body in the next.
void EncodedUnits::oggWrite(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  if (size < kOggHeader || data[0] != 'O' || data[1] != 'g' || data[2] != 'g' || data[3] != 'S') {
    return;
  }
  const std::size_t segments = data[kOggSegments];
  if (size < kOggHeader + segments) return;
  std::int64_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) body += data[kOggHeader + i];
  std::uint64_t granule = 0;
  for (std::size_t i = 0; i < 8; ++i) granule |= std::uint64_t{data[kOggGranule + i]} << (8 * i);
  // A page on which no packet ends has no position of its own.
  const std::int64_t frames = granule == ~std::uint64_t{0}
                                  ? (units.empty() ? 0 : units.back().frames)
                                  : static_cast<std::int64_t>(granule);
  units.push_back({offset + static_cast<std::int64_t>(kOggHeader + segments) + body, frames});
}

// The encoder's writes do not follow its frames: each frame's header, read
// across writes where it must be, gives where the next one starts.
void EncodedUnits::mp3Bytes(std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  const std::int64_t stop = offset + static_cast<std::int64_t>(size);
  while (nextFrame >= 0) {
    while (header.size() < 4 && nextFrame + static_cast<std::int64_t>(header.size()) < stop) {
      header.push_back(data[nextFrame + static_cast<std::int64_t>(header.size()) - offset]);
    }
    if (header.size() < 4) return;
    const std::int64_t bytes = Mp3FrameBytes(header);
    header.clear();
    if (bytes == 0) {
      nextFrame = -1;  // not a stream this knows: no further units
      return;
    }
    nextFrame += bytes;
    units.push_back({nextFrame, static_cast<std::int64_t>(units.size()) + 1});
  }
}

EncodedUnits::Cut EncodedUnits::At(std::int64_t stored) const {
  const auto after = std::upper_bound(units.begin(), units.end(), stored,
                                      [](std::int64_t s, const Unit& u) { return s < u.end; });
  const Unit* last = after == units.begin() ? nullptr : &*(after - 1);
  switch (kind) {
    case OutputFormat::Kind::Flac:
      return flacCut(last, stored);
    case OutputFormat::Kind::Mp3:
      return mp3Cut(last, static_cast<std::size_t>(after - units.begin()));
    case OutputFormat::Kind::Ogg:
      if (last != nullptr) return Cut{last->end, last->frames, {}};
      break;
    case OutputFormat::Kind::Wav:
    case OutputFormat::Kind::Midi:
      break;
  }
  return Cut{};
}

EncodedUnits::Cut EncodedUnits::flacCut(const Unit* last, std::int64_t stored) const {
  // Without a whole frame, the metadata alone if all of it is there.
  const std::int64_t length = last != nullptr ? last->end : audioStart;
  if (length < static_cast<std::int64_t>(kFlacStreamInfoEnd) || length > stored) return Cut{};
  Cut cut{length, last != nullptr ? last->frames : 0, {}};
  const auto frames = static_cast<std::uint64_t>(cut.frames);
  std::vector<std::uint8_t> count = BigEndian32(frames);
  count.insert(count.begin(), static_cast<std::uint8_t>((streamInfo[kFlacSampleCount] & 0xF0) |
                                                        ((frames >> 32) & 0x0F)));
  // The frame sizes and the checksum cover audio that is not all there: unknown (0).
  cut.patches = {{kFlacFrameSizes, std::vector<std::uint8_t>(6, 0)},
                 {kFlacSampleCount, count},
                 {kFlacChecksum, std::vector<std::uint8_t>(kFlacChecksumBytes, 0)}};
  return cut;
}

EncodedUnits::Cut EncodedUnits::mp3Cut(const Unit* last, std::size_t count) const {
  // The Xing frame alone holds no audio.
  if (last == nullptr || count < 2) return Cut{};
  const auto audioFrames = static_cast<std::uint32_t>(count - 1);
  Cut cut{last->end, audioFrames * kMp3FrameSamples, {}};
  std::vector<std::uint8_t> tag = {'X', 'i', 'n', 'g'};
  for (const std::uint64_t v : {std::uint64_t{kXingFramesAndBytes}, std::uint64_t{audioFrames},
                                static_cast<std::uint64_t>(cut.length)}) {
    const std::vector<std::uint8_t> field = BigEndian32(v);
    tag.insert(tag.end(), field.begin(), field.end());
  }
  cut.patches = {{kMp3XingTag, tag}};
  return cut;
}

}  // namespace orvello

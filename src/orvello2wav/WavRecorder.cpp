// The WAV file sink: the 44-byte header, the data and the size patch.
#include "orvello2wav/WavRecorder.h"

#include <array>
#include <bit>
#include <cstring>

namespace orvello {

namespace {

// Turns a session's sample blocks into a WAV file through a WavWriter. After Open, a seekable file
// gets its header from BeginRecord with zero sizes, and End seeks back to fill them in from
// writtenBytes. A stream gets its header from Begin instead, with sizes computed ahead. Write
// errors do not stop the recording: they pass through note, which logs them and keeps the first
// for Failure.
constexpr std::uint16_t kFormatPcm = 1;
constexpr auto kChannels = static_cast<std::uint16_t>(SessionPlan::Channels);
constexpr auto kFramesPerSecond = static_cast<std::uint32_t>(SessionPlan::SampleRate);
constexpr auto kBytesPerFrame = static_cast<std::uint16_t>(SessionPlan::BytesPerFrame);
constexpr auto kBitsPerSample = static_cast<std::uint16_t>(8 * SessionPlan::BytesPerSample);
constexpr std::uint32_t kFormatChunkLength = 16;
constexpr std::int64_t kRiffSizeOffset = 4;
// The data size is the header's last field: 44 bytes less its own 4.
constexpr std::int64_t kDataSizeOffset = 40;

// Shifting the value instead of copying its memory gives the same bytes on every host: 44100 as 32
// bits becomes 44 AC 00 00 in hexadecimal.
template <typename T>
std::array<std::uint8_t, sizeof(T)> LittleEndian(T v) {
  std::array<std::uint8_t, sizeof(T)> out{};
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
  }
  return out;
}

// The low 32 bits of a count, as the header's signed 32-bit size fields hold it.
std::array<std::uint8_t, 4> SizeField(std::int64_t n) {
  return LittleEndian(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n)));
}

}  // namespace

WavRecorder::WavRecorder(Logger& l) : log(l) {}

// The writer must have all three functions set. The one CreateWavFile returns on failure has none,
// and calling an empty std::function throws.
void WavRecorder::Open(WavWriter writer) { waveFile = std::move(writer); }

void WavRecorder::note(const std::string& what, const std::string& error) {
  const std::string text = what + ": " + error;
  log.Println(text);
  if (failure.empty()) failure = text;
}

void WavRecorder::writeItem(const void* data, std::size_t size, const char* what) {
  const std::string error = waveFile->Write(data, size);
  if (!error.empty()) note(std::string("writing the WAV header (") + what + ")", error);
}

// Twelve writes in the order of the layout: 44 bytes in all.
void WavRecorder::writeHeader(std::int64_t riffBytes, std::int64_t dataBytes) {
  const auto riffSize = SizeField(riffBytes);
  const auto dataSize = SizeField(dataBytes);
  const auto formatLength = LittleEndian(kFormatChunkLength);
  const auto format = LittleEndian(kFormatPcm);
  const auto channels = LittleEndian(kChannels);
  const auto rate = LittleEndian(kFramesPerSecond);
  const auto byteRate = LittleEndian(static_cast<std::uint32_t>(SessionPlan::BytesPerSecond));
  const auto blockAlign = LittleEndian(kBytesPerFrame);
  const auto bits = LittleEndian(kBitsPerSample);
  writeItem("RIFF", 4, "RIFF");
  writeItem(riffSize.data(), riffSize.size(), "RIFF size");
  writeItem("WAVEfmt ", 8, "WAVEfmt");
  writeItem(formatLength.data(), formatLength.size(), "format length");
  writeItem(format.data(), format.size(), "format");
  writeItem(channels.data(), channels.size(), "channels");
  writeItem(rate.data(), rate.size(), "frames per second");
  writeItem(byteRate.data(), byteRate.size(), "bytes per second");
  writeItem(blockAlign.data(), blockAlign.size(), "bytes per frame");
  writeItem(bits.data(), bits.size(), "bits per sample");
  writeItem("data", 4, "data");
  writeItem(dataSize.data(), dataSize.size(), "data size");
}

// Meant for a file that can be patched. It does not look at streaming, so calling it for a stream
// would put a second header before the one from Begin.
void WavRecorder::BeginRecord() {
  if (waveFile) writeHeader(0, 0);
}

void WavRecorder::Begin(const SessionPlan& plan) {
  if (waveFile && streaming) writeHeader(plan.FinalBytes() + RiffHeaderBytes, plan.FinalBytes());
}

bool WavRecorder::Block(const PcmBlock& block) {
  const std::int64_t count = block.frames * SessionPlan::Channels;
  // Counted before the file is looked at, so the total is right for the log line in End even when
  // nothing is being written.
  writtenBytes += count * SessionPlan::BytesPerSample;
  if (!waveFile) return true;
  const void* data = block.samples;
  // On a little-endian host the samples already have the file's byte order and go out without a
  // copy. Elsewhere they are converted into bytes, a member so that its storage is reused from
  // block to block.
  if constexpr (std::endian::native != std::endian::little) {
    bytes.resize(static_cast<std::size_t>(count * SessionPlan::BytesPerSample));
    for (std::int64_t i = 0; i < count; ++i) {
      const auto le = LittleEndian(block.samples[i]);
      std::memcpy(&bytes[static_cast<std::size_t>(2 * i)], le.data(), le.size());
    }
    data = bytes.data();
  }
  const std::string error =
      waveFile->Write(data, static_cast<std::size_t>(count * SessionPlan::BytesPerSample));
  if (!error.empty()) note("writing samples", error);
  // True even after a failed write: the caller learns of it from Failure, not from this result.
  return true;
}

void WavRecorder::End(const SessionResult& result) {
  if (result.outcome == SessionOutcome::Capped) {
    log.Println("the piece is longer than a WAV file can hold; recording stops at " +
                std::to_string(writtenBytes) + " data bytes");
  }
  if (!waveFile) return;
  if (!streaming) {
    // Seek results are not checked: a failed seek shows as a failed write.
    waveFile->Seek(kRiffSizeOffset);
    // The RIFF size leaves out its own tag and size field, 8 bytes of the 44, hence data bytes +
    // 36: 1000 data bytes give 1036.
    const auto riffSize = SizeField(writtenBytes + RiffHeaderBytes);
    std::string error = waveFile->Write(riffSize.data(), riffSize.size());
    if (!error.empty()) note("writing the RIFF size", error);
    waveFile->Seek(kDataSizeOffset);
    const auto dataSize = SizeField(writtenBytes);
    error = waveFile->Write(dataSize.data(), dataSize.size());
    if (!error.empty()) note("writing the data size", error);
  }
  const std::string error = waveFile->Close();
  if (!error.empty()) note("closing the WAV file", error);
  // From here IsOpen is false, and a further Block only counts its bytes.
  waveFile.reset();
}

}  // namespace orvello

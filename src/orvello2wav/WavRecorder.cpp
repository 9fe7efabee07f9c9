// The WAV file sink: the 44-byte header, the data and the size patch.
#include "orvello2wav/WavRecorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

namespace orvello {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr auto kChannels = static_cast<std::uint16_t>(SessionPlan::Channels);
constexpr auto kFramesPerSecond = static_cast<std::uint32_t>(SessionPlan::SampleRate);
constexpr auto kBytesPerFrame = static_cast<std::uint16_t>(SessionPlan::BytesPerFrame);
constexpr auto kBitsPerSample = static_cast<std::uint16_t>(8 * SessionPlan::BytesPerSample);
constexpr std::uint32_t kFormatChunkLength = 16;
constexpr std::int64_t kRiffSizeOffset = 4;
constexpr std::int64_t kDataSizeOffset = 40;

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

void WavRecorder::Open(WavWriter writer) { waveFile = std::move(writer); }

bool WavRecorder::write(const void* data, std::size_t size, const std::string& what) {
  const std::string error = waveFile->Write(data, size);
  if (!error.empty() && failure.empty()) failure = what + ": " + error;
  return error.empty();
}

// Twelve writes in the order of the layout, 44 bytes in all, up to the
// first that fails.
void WavRecorder::writeHeader(std::int64_t riffBytes, std::int64_t dataSize) {
  const auto riffSize = SizeField(riffBytes);
  const auto dataField = SizeField(dataSize);
  const auto formatLength = LittleEndian(kFormatChunkLength);
  const auto format = LittleEndian(kFormatPcm);
  const auto channels = LittleEndian(kChannels);
  const auto rate = LittleEndian(kFramesPerSecond);
  const auto byteRate = LittleEndian(static_cast<std::uint32_t>(SessionPlan::BytesPerSecond));
  const auto blockAlign = LittleEndian(kBytesPerFrame);
  const auto bits = LittleEndian(kBitsPerSample);
  const struct {
    const void* data;
    std::size_t size;
    const char* what;
  } items[] = {
      {"RIFF", 4, "RIFF"},
      {riffSize.data(), riffSize.size(), "RIFF size"},
      {"WAVEfmt ", 8, "WAVEfmt"},
      {formatLength.data(), formatLength.size(), "format length"},
      {format.data(), format.size(), "format"},
      {channels.data(), channels.size(), "channels"},
      {rate.data(), rate.size(), "frames per second"},
      {byteRate.data(), byteRate.size(), "bytes per second"},
      {blockAlign.data(), blockAlign.size(), "bytes per frame"},
      {bits.data(), bits.size(), "bits per sample"},
      {"data", 4, "data"},
      {dataField.data(), dataField.size(), "data size"},
  };
  for (const auto& item : items) {
    if (!write(item.data, item.size, std::string("writing the WAV header (") + item.what + ")")) {
      return;
    }
  }
}

void WavRecorder::BeginRecord() {
  if (waveFile) writeHeader(0, 0);
}

void WavRecorder::Begin(const SessionPlan& plan) {
  if (waveFile && waveFile->stream) {
    writeHeader(plan.FinalBytes() + RiffHeaderBytes, plan.FinalBytes());
  }
}

bool WavRecorder::Block(const PcmBlock& block) {
  if (!waveFile) return true;
  if (!failure.empty()) return false;
  const std::int64_t count = block.frames * SessionPlan::Channels;
  const void* data = block.samples;
  if constexpr (std::endian::native != std::endian::little) {
    bytes.resize(static_cast<std::size_t>(count * SessionPlan::BytesPerSample));
    for (std::int64_t i = 0; i < count; ++i) {
      const auto le = LittleEndian(block.samples[i]);
      std::memcpy(&bytes[static_cast<std::size_t>(2 * i)], le.data(), le.size());
    }
    data = bytes.data();
  }
  const auto size = static_cast<std::size_t>(count * SessionPlan::BytesPerSample);
  if (!write(data, size, "writing samples")) return false;
  dataBytes += static_cast<std::int64_t>(size);
  return true;
}

void WavRecorder::patch(bool failed) {
  const std::int64_t stored = failed ? waveFile->Stored() : HeaderBytes + dataBytes;
  if (stored < HeaderBytes) {
    // Not even the whole header: the file holds nothing.
    if (const std::string error = waveFile->Truncate(0); !error.empty() && failure.empty()) {
      failure = "cutting the file: " + error;
    }
    return;
  }
  const auto riffSize = SizeField(dataBytes + RiffHeaderBytes);
  const auto dataSize = SizeField(dataBytes);
  for (const auto& [offset, field, what] :
       {std::tuple{kRiffSizeOffset, &riffSize, "writing the RIFF size"},
        std::tuple{kDataSizeOffset, &dataSize, "writing the data size"}}) {
    if (const std::string error = waveFile->Seek(offset); !error.empty()) {
      if (failure.empty()) failure = std::string(what) + ": " + error;
      continue;
    }
    write(field->data(), field->size(), what);
  }
  if (stored > HeaderBytes + dataBytes) {
    if (const std::string error = waveFile->Truncate(HeaderBytes + dataBytes);
        !error.empty() && failure.empty()) {
      failure = "cutting the file: " + error;
    }
  }
}

void WavRecorder::End(const SessionResult&) {
  if (!waveFile) return;
  const bool failed = !failure.empty();
  if (failed || waveFile->stream) {
    // What reached the file before the failure: its whole frames are the
    // data the header describes.
    const std::int64_t frames = (waveFile->Stored() - HeaderBytes) / SessionPlan::BytesPerFrame;
    dataBytes = std::max<std::int64_t>(frames * SessionPlan::BytesPerFrame, 0);
  }
  if (!waveFile->stream) patch(failed);
  if (const std::string error = waveFile->Close(); !error.empty() && failure.empty()) {
    failure = "closing the WAV file: " + error;
  }
  waveFile.reset();
}

}  // namespace orvello

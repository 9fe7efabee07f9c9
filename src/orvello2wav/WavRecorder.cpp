#include "orvello2wav/WavRecorder.h"

#include <cstdio>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/render.h"
#include "orvello2wav/SampleConverter.h"

namespace orvello {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kChannels = 2;
constexpr auto kFramesPerSecond = static_cast<std::uint32_t>(MUnits::kSampleRate);
constexpr std::uint16_t kBytesPerFrame = 4;
constexpr std::uint16_t kBitsPerSample = 16;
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

WavRecorder::WavRecorder(Logger& l, Console c) : log(l), console(std::move(c)) {}

void WavRecorder::Open(WavWriter writer) {
  std::lock_guard<std::mutex> guard(recordMutex);
  waveFile = std::move(writer);
}

bool WavRecorder::IsOpen() {
  std::lock_guard<std::mutex> guard(recordMutex);
  return waveFile.has_value();
}

void WavRecorder::SetTotalMSec(std::int64_t totalMSec) {
  expectedBytes = ExpectedDataBytes(totalMSec);
}

std::int64_t WavRecorder::FinalDataBytes() const {
  // Recording stops before the first chunk once the count passes
  // expectedBytes; the cap is tested before the product so that it cannot
  // overflow.
  if (expectedBytes < 0) return 0;
  const std::int64_t chunks = expectedBytes / ChunkBytes + 1;
  return chunks > MaxDataBytes / ChunkBytes ? MaxDataBytes : chunks * ChunkBytes;
}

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
  const auto byteRate = LittleEndian(static_cast<std::uint32_t>(BytesPerSecond));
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

void WavRecorder::BeginRecord() {
  std::lock_guard<std::mutex> guard(recordMutex);
  if (waveFile) writeHeader(0, 0);
}

void WavRecorder::BeginRecordWithSizes(std::int64_t dataBytes) {
  std::lock_guard<std::mutex> guard(recordMutex);
  if (waveFile) writeHeader(dataBytes + RiffHeaderBytes, dataBytes);
}

void WavRecorder::RecordWaveData(double* samples, std::int64_t index) {
  if (writtenBytes > expectedBytes) {
    console(" done.\n");
    StopMML();
    return;
  }
  if (writtenBytes + ChunkBytes > MaxDataBytes) {
    if (!capped) {
      capped = true;
      log.Println("the piece is longer than a WAV file can hold; recording stops at " +
                  std::to_string(writtenBytes) + " data bytes");
    }
    StopMML();
    return;
  }
  // A piece too short to have any expected bytes counts as complete.
  const std::int64_t percent = expectedBytes > 0 ? writtenBytes * 100 / expectedBytes : 100;
  if (percent != lastPercent) {
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), " %3lld%%\r",
                                static_cast<long long>(percent));
    console(std::string(text.data(), static_cast<std::size_t>(n)));
    lastPercent = percent;
  }
  std::lock_guard<std::mutex> guard(recordMutex);
  if (!waveFile) return;
  SampleConverter::ToLittleEndian(samples + index, ChunkSamples, pcm.data());
  writtenBytes += ChunkBytes;
  const std::string error = waveFile->Write(pcm.data(), pcm.size());
  if (!error.empty()) note("writing samples", error);
}

void WavRecorder::StopMML() {
  if (stopPlayer) stopPlayer();
  EndRecord();
}

void WavRecorder::EndRecord() {
  std::lock_guard<std::mutex> guard(recordMutex);
  if (!waveFile) return;
  if (!streaming) {
    // Seek results are not checked: a failed seek shows as a failed write.
    waveFile->Seek(kRiffSizeOffset);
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
  waveFile.reset();
}

}  // namespace orvello

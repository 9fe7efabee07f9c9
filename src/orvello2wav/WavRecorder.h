#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "orvello/mnumeric/MUnits.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Writes the WAV file: the header, one chunk of 8192 stereo frames per call
// of the record function with the progress percentage, and at the end the
// patched sizes.
class WavRecorder {
 public:
  static constexpr std::int64_t ChunkSamples = 16384;
  static constexpr std::int64_t ChunkBytes = ChunkSamples * 2;
  static constexpr std::int64_t HeaderBytes = 44;
  static constexpr std::int64_t RiffHeaderBytes = 36;  // RIFF size = data bytes + 36
  static constexpr std::int64_t BytesPerSecond = MUnits::kBytesPerSecond;
  // The two size fields are 32 bits: data beyond this many bytes could not be
  // described. It is a whole number of chunks.
  static constexpr std::int64_t MaxDataBytes =
      (std::int64_t{0xFFFFFFFF} - RiffHeaderBytes) / ChunkBytes * ChunkBytes;

  using Console = std::function<void(const std::string&)>;

  WavRecorder(Logger& log, Console console);

  void Open(WavWriter writer);
  bool IsOpen();
  // expectedBytes from the total playing time: (T x 176400 + 176400) / 1000.
  void SetTotalMSec(std::int64_t totalMSec);
  // The data size a whole recording of expectedBytes ends with.
  std::int64_t FinalDataBytes() const;

  // Writes the header with both sizes 0, to be patched by EndRecord.
  void BeginRecord();
  // Writes the header with final sizes, for a stream that cannot be patched.
  void BeginRecordWithSizes(std::int64_t dataBytes);
  // The sequencer's record function: 16384 samples from samples[index].
  void RecordWaveData(double* samples, std::int64_t index);
  void StopMML();
  void EndRecord();

  // Empty while every write succeeded; else the first failure.
  const std::string& Failure() const { return failure; }

  // Stops the player (set by the front end).
  std::function<void()> stopPlayer;
  // No patching at the end (standard output).
  bool streaming = false;

  std::optional<WavWriter> waveFile;
  std::mutex recordMutex;
  std::int64_t expectedBytes = 0;
  std::int64_t writtenBytes = 0;
  std::int64_t lastPercent = -1;

 private:
  void writeHeader(std::int64_t riffBytes, std::int64_t dataBytes);
  void writeItem(const void* data, std::size_t size, const char* what);
  void note(const std::string& what, const std::string& error);

  Logger& log;
  Console console;
  std::string failure;
  bool capped = false;
  std::array<std::uint8_t, ChunkBytes> pcm{};
};

}  // namespace orvello

// The WAV file as a session sink: header, sample data, patched sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvello/session/SessionSink.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Writes the header, each block as little-endian 16-bit samples, and at the
// end the patched sizes. Every write is attempted even after one failed; the
// first failure is kept.
class WavRecorder : public SessionSink {
 public:
  static constexpr std::int64_t HeaderBytes = 44;
  static constexpr std::int64_t RiffHeaderBytes = 36;  // RIFF size = data bytes + 36

  explicit WavRecorder(Logger& log);

  void Open(WavWriter writer);
  bool IsOpen() const { return waveFile.has_value(); }
  // Writes the header with both sizes 0, to be patched at the end.
  void BeginRecord();

  // A stream, which cannot be patched, gets the header with the plan's
  // final sizes here.
  void Begin(const SessionPlan& plan) override;
  bool Block(const PcmBlock& block) override;
  // Patches the sizes (not on a stream) and closes the file. A capped run
  // is logged as such.
  void End(const SessionResult& result) override;

  // Empty while every write succeeded; else the first failure.
  const std::string& Failure() const { return failure; }

  // No patching at the end (standard output).
  bool streaming = false;
  // Data bytes recorded, failed writes included.
  std::int64_t writtenBytes = 0;

 private:
  void writeHeader(std::int64_t riffBytes, std::int64_t dataBytes);
  void writeItem(const void* data, std::size_t size, const char* what);
  void note(const std::string& what, const std::string& error);

  Logger& log;
  std::optional<WavWriter> waveFile;
  std::string failure;
  std::vector<std::uint8_t> bytes;
};

}  // namespace orvello

// The WAV file as a session sink: header, sample data, patched sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvello/piece/PieceLoop.h"
#include "orvello/session/SessionSink.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Writes the header, each block as little-endian 16-bit samples, and at the
// end the patched sizes. The first failed write ends the recording (Block
// asks the session to stop): at the end a file's header gets the sizes of
// the whole frames it holds and the file is cut after them, so that it
// describes exactly the audio there is. A stream keeps the sizes it was
// given up front, as it cannot be patched. A loop is marked in a sampler
// chunk after the samples (WavHeader::LoopChunk), once every one of its
// frames has been written.
class WavRecorder : public SessionSink {
 public:
  // loop: the frames the file marks as its loop, counted from its first.
  void Open(WavWriter writer, std::optional<PieceLoop::Region> loop = std::nullopt);
  bool IsOpen() const { return waveFile.has_value(); }
  // A file's header, with both sizes 0 until the end.
  void BeginRecord();

  // A stream's header, with the plan's final sizes.
  void Begin(const SessionPlan& plan) override;
  bool Block(const PcmBlock& block) override;
  // Patches the sizes (not on a stream) and closes the file.
  void End(const SessionResult& result) override;

  // Empty while every write succeeded; else the first failure.
  const std::string& Failure() const { return failure; }
  // The data bytes written so far; after End, those the file holds.
  std::int64_t DataBytes() const { return dataBytes; }

 private:
  void writeHeader(std::int64_t riffBytes, std::int64_t dataBytes);
  // Writes one item; false when it failed (the first failure is kept).
  bool write(const void* data, std::size_t size, const std::string& what);
  // A file's sizes for the data it holds (and the loop chunk after it,
  // when written), and the file cut after them.
  void patch(bool failed);

  std::optional<WavWriter> waveFile;
  std::optional<PieceLoop::Region> loop;
  std::int64_t loopBytes = 0;
  std::string failure;
  std::int64_t dataBytes = 0;
  std::vector<std::uint8_t> bytes;
};

}  // namespace orvello

// The whole units of an encoded stream (FLAC frames, Ogg pages, MP3 frames), so that one cut short ends on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvello2wav/OutputFormat.h"

namespace orvello {

// Follows the bytes an encoder writes, in order, and notes where each unit
// of the stream ends and how many frames of audio the stream holds there.
// When only the first bytes of a stream reach the file, At says where to
// cut it so that it ends with a whole unit, and which header fields to write
// so that they describe what is left: a FLAC file's sample count (its
// checksum left unset, as the format allows), an MP3 file's Xing frame
// count. An Ogg stream's length is its last page's position.
class EncodedUnits {
 public:
  struct Patch {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct Cut {
    std::int64_t length = 0;  // bytes kept
    std::int64_t frames = 0;  // audio frames in them, as a decoder counts them
    std::vector<Patch> patches;
  };

  explicit EncodedUnits(OutputFormat::Kind kind);

  // One write of the encoder: size bytes at offset. Writes back into what
  // was written (a header updated at the end) are passed over.
  void Wrote(std::int64_t offset, const std::uint8_t* data, std::size_t size);
  // Where a stream of which only the first stored bytes are in the file ends.
  Cut At(std::int64_t stored) const;

 private:
  struct Unit {
    std::int64_t end = 0;
    std::int64_t frames = 0;  // in the stream up to end
  };

  void flacWrite(std::int64_t offset, const std::uint8_t* data, std::size_t size);
  void oggWrite(std::int64_t offset, const std::uint8_t* data, std::size_t size);
  void mp3Bytes(std::int64_t offset, const std::uint8_t* data, std::size_t size);
  Cut flacCut(const Unit* last, std::int64_t stored) const;
  Cut mp3Cut(const Unit* last, std::size_t count) const;

  OutputFormat::Kind kind;
  std::int64_t end = 0;  // of the bytes written in order
  std::vector<Unit> units;
  // FLAC: where the frames start (the metadata before them), and the
  // STREAMINFO block as written first.
  std::int64_t audioStart = -1;
  std::vector<std::uint8_t> streamInfo;
  // MP3: where the next frame starts, and the bytes of its header seen so far.
  std::int64_t nextFrame = 0;
  std::vector<std::uint8_t> header;
};

}  // namespace orvello

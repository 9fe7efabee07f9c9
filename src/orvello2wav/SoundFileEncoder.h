// FLAC, Ogg Vorbis and MP3 output through libsndfile, on the program's own file operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvello/piece/PieceLoop.h"
#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Encodes 16-bit stereo frames at 44100 frames per second. The bytes go
// through the same file operations as a WAV file's, so that a failing writer
// in a test, a file and standard output all behave alike. On a stream that
// cannot seek, the encoder's final header updates are dropped: what was
// written is still a valid stream (FLAC then lacks its length and checksum).
// The first failed write ends the file: nothing is written after it, and the
// close cuts a file after its last whole unit, with a header that describes
// what is left (EncodedUnits).
class SoundFileEncoder {
 public:
  struct Tags {
    std::string title;
    std::string artist;
    std::string comment;
    // The frames a game engine repeats: LOOPSTART and LOOPLENGTH comments
    // in FLAC and Ogg files (MP3 has no such tags).
    std::optional<PieceLoop::Region> loop = std::nullopt;
  };

  // --quality of the lossy formats: 0 (smallest file) to 10 (best sound).
  static constexpr int MinQuality = 0;
  static constexpr int MaxQuality = 10;
  // The quality of kind when none is asked for: the encoders' own defaults
  // (Vorbis quality 0.4, LAME's variable bit rate -V 4).
  static int DefaultQuality(OutputFormat::Kind kind);

  // kind is Flac, Ogg or Mp3; quality is for Ogg and Mp3 (the default when
  // not given). On failure returns nothing and sets error.
  static std::unique_ptr<SoundFileEncoder> Open(OutputFormat::Kind kind, WavWriter out,
                                                const Tags& tags, std::optional<int> quality,
                                                std::string& error);
  ~SoundFileEncoder();
  SoundFileEncoder(const SoundFileEncoder&) = delete;
  SoundFileEncoder& operator=(const SoundFileEncoder&) = delete;

  // Interleaved left, right; returns an error text, empty on success, and
  // after a failure that failure.
  std::string Write(const std::int16_t* samples, std::int64_t frames);
  // Finishes the stream and closes the output; later calls do nothing.
  // Returns the first failure.
  std::string Close();
  // The frames encoded; after a close that cut the file short, the frames
  // it holds.
  std::int64_t Frames() const;

 private:
  struct Stream;
  explicit SoundFileEncoder(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream;
  // The block widened to 32 bits: libsndfile's MP3 encoder turns 16-bit
  // input into noise, and encodes 32-bit input right.
  std::vector<int> wide;
};

}  // namespace orvello

// FLAC, Ogg Vorbis and MP3 output through libsndfile, on the program's own file operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// Encodes 16-bit stereo frames at 44100 frames per second. The bytes go
// through the same file operations as a WAV file's, so that a failing writer
// in a test, a file and standard output all behave alike. On a stream that
// cannot seek, the encoder's final header updates are dropped: what was
// written is still a valid stream (FLAC then lacks its length and checksum).
class SoundFileEncoder {
 public:
  struct Tags {
    std::string title;
    std::string artist;
    std::string comment;
  };

  // kind is Flac, Ogg or Mp3. On failure returns nothing and sets error.
  static std::unique_ptr<SoundFileEncoder> Open(OutputFormat::Kind kind, WavWriter out,
                                                const Tags& tags, std::string& error);
  ~SoundFileEncoder();
  SoundFileEncoder(const SoundFileEncoder&) = delete;
  SoundFileEncoder& operator=(const SoundFileEncoder&) = delete;

  // Interleaved left, right; returns an error text, empty on success.
  std::string Write(const std::int16_t* samples, std::int64_t frames);
  // Finishes the stream and closes the output; later calls do nothing.
  std::string Close();

 private:
  struct Stream;
  explicit SoundFileEncoder(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream;
};

}  // namespace orvello

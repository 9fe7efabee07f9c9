// A FLAC, Ogg or MP3 file as a session sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvello/session/SessionSink.h"
#include "orvello2wav/SoundFileEncoder.h"

namespace orvello {

// Encodes each block; at the end finishes the stream and closes the file.
// The first failure ends the recording (Block asks the session to stop) and
// is kept, as the WAV recorder does.
class EncodedRecorder : public SessionSink {
 public:
  // False, with error set, when the encoder cannot start.
  bool Open(OutputFormat::Kind kind, WavWriter writer, const SoundFileEncoder::Tags& tags,
            std::optional<int> quality, std::string& error);

  bool Block(const PcmBlock& block) override;
  void End(const SessionResult& result) override;

  const std::string& Failure() const { return failure; }
  // The frames encoded; after End, those the file holds.
  std::int64_t Frames() const { return frames; }

 private:
  std::unique_ptr<SoundFileEncoder> encoder;
  std::string failure;
  std::int64_t frames = 0;
};

}  // namespace orvello

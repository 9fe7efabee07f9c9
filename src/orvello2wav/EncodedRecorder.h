// A FLAC, Ogg or MP3 file as a session sink.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvello/session/SessionSink.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/SoundFileEncoder.h"

namespace orvello {

// Encodes each block; at the end finishes the stream and closes the file.
// Failures are logged and the first is kept, as the WAV recorder does.
class EncodedRecorder : public SessionSink {
 public:
  explicit EncodedRecorder(Logger& log);

  // False, with error set, when the encoder cannot start.
  bool Open(OutputFormat::Kind kind, WavWriter writer, const SoundFileEncoder::Tags& tags,
            std::optional<int> quality, std::string& error);

  bool Block(const PcmBlock& block) override;
  void End(const SessionResult& result) override;

  const std::string& Failure() const { return failure; }

 private:
  void note(const std::string& error);

  Logger& log;
  std::unique_ptr<SoundFileEncoder> encoder;
  std::string failure;
};

}  // namespace orvello

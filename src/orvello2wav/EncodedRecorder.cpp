// The encoded file sink.
#include "orvello2wav/EncodedRecorder.h"

namespace orvello {

EncodedRecorder::EncodedRecorder(Logger& l) : log(l) {}

bool EncodedRecorder::Open(OutputFormat::Kind kind, WavWriter writer,
                           const SoundFileEncoder::Tags& tags, std::optional<int> quality,
                           std::string& error) {
  encoder = SoundFileEncoder::Open(kind, std::move(writer), tags, quality, error);
  return encoder != nullptr;
}

void EncodedRecorder::note(const std::string& error) {
  if (error.empty()) return;
  log.Println(error);
  if (failure.empty()) failure = error;
}

bool EncodedRecorder::Block(const PcmBlock& block) {
  if (encoder) note(encoder->Write(block.samples, block.frames));
  return true;
}

void EncodedRecorder::End(const SessionResult&) {
  if (encoder) note(encoder->Close());
  encoder.reset();
}

}  // namespace orvello

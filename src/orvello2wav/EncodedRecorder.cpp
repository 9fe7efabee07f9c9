// The encoded file sink.
#include "orvello2wav/EncodedRecorder.h"

namespace orvello {

bool EncodedRecorder::Open(OutputFormat::Kind kind, WavWriter writer,
                           const SoundFileEncoder::Tags& tags, std::optional<int> quality,
                           std::string& error) {
  encoder = SoundFileEncoder::Open(kind, std::move(writer), tags, quality, error);
  return encoder != nullptr;
}

bool EncodedRecorder::Block(const PcmBlock& block) {
  // After a failure the encoder gets no more blocks; with no encoder and no failure, blocks are
  // dropped and the session goes on.
  if (!encoder || !failure.empty()) return failure.empty();
  failure = encoder->Write(block.samples, block.frames);
  frames = encoder->Frames();
  return failure.empty();
}

void EncodedRecorder::End(const SessionResult&) {
  if (!encoder) return;
  const std::string error = encoder->Close();
  // An error from closing must not replace the earlier one that stopped the recording.
  if (failure.empty()) failure = error;
  // Read after Close, and before the reset destroys the encoder.
  frames = encoder->Frames();
  encoder.reset();
}

}  // namespace orvello

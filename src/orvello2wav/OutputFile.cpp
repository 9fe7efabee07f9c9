// Writing one output file.
#include "orvello2wav/OutputFile.h"

#include <algorithm>

namespace orvello {

// Passes the render's blocks through the selection, whose callback, pass, meters the chosen frames
// and hands them to the one open recorder, WAV or encoded. A WAV recorder opens as soon as it has
// a writer, while an encoder waits for Begin. The first failure to open is kept in openFailure,
// and from then on Feed drops its blocks.
OutputFile::OutputFile(Setup s)
    : setup(std::move(s)), selection(setup.span, [this](const PcmBlock& b) { pass(b); }) {}

void OutputFile::Open(WavWriter writer) {
  if (setup.kind != OutputFormat::Kind::Wav) {
    encoderWriter = std::move(writer);
    // A file made by its first sound gets here after Begin, which will not come again to start the
    // encoder.
    if (begun) startEncoder();
    return;
  }
  wav = std::make_unique<WavRecorder>();
  const bool stream = writer.stream;
  wav->Open(std::move(writer), setup.tags.loop);
  if (!stream) wav->BeginRecord();
  recorder = wav.get();
}

void OutputFile::startEncoder() {
  encoded = std::make_unique<EncodedRecorder>();
  std::string error;
  if (encoded->Open(setup.kind, std::move(*encoderWriter), setup.tags, setup.quality, error)) {
    recorder = encoded.get();
  } else {
    openFailure = error;
    encoded.reset();
  }
  encoderWriter.reset();
}

bool OutputFile::Create(const std::string& name, const Creator& create) {
  std::string error;
  WavWriter writer = create(name, error);
  if (!error.empty() || !writer.Write) {
    openFailure = error;
    return false;
  }
  Open(std::move(writer));
  return true;
}

void OutputFile::CreateOnFirstSound(const std::string& name, Creator create) {
  pendingName = name;
  pendingCreate = std::move(create);
}

SessionPlan OutputFile::Selected(const SessionPlan& p) const {
  SessionPlan s = p;
  const std::int64_t end =
      setup.span.end ? std::min(*setup.span.end, p.finalFrames) : p.finalFrames;
  // A span from 100 to 500 of a 300-frame piece gives 200 frames; one that starts past the end
  // gives 0, not a negative count.
  s.finalFrames = setup.streamFrames.value_or(std::max<std::int64_t>(end - setup.span.first, 0));
  return s;
}

void OutputFile::Begin(const SessionPlan& p) {
  begun = true;
  if (encoderWriter) startEncoder();
  if (recorder != nullptr) recorder->Begin(Selected(p));
}

void OutputFile::pass(const PcmBlock& block) {
  if (recorder == nullptr && !pendingName.empty()) {
    Create(pendingName, pendingCreate);
    // Cleared whether or not Create succeeded, so the file is tried only once.
    pendingName.clear();
  }
  level.Block(block);
  if (recorder != nullptr) recorder->Block(block);
}

void OutputFile::Feed(const PcmBlock& block) {
  if (!Failed()) selection.Feed(block);
}

void OutputFile::End(const SessionResult& result) {
  // Finished before the recorder ends, so that frames the selection still passes on can reach it.
  selection.Finish();
  if (recorder != nullptr) recorder->End(result);
}

std::int64_t OutputFile::HeldFrames() const {
  if (wav) return wav->DataBytes() / SessionPlan::BytesPerFrame;
  if (encoded) return encoded->Frames();
  return 0;
}

bool OutputFile::Failed() const {
  return !openFailure.empty() || (wav && !wav->Failure().empty()) ||
         (encoded && !encoded->Failure().empty());
}

std::string OutputFile::Failure() const {
  if (!openFailure.empty()) return openFailure;
  if (wav) return wav->Failure();
  if (encoded) return encoded->Failure();
  return "";
}

}  // namespace orvello

// Writing one output file.
#include "orvello2wav/OutputFile.h"

#include <algorithm>
#include <cstdio>

namespace orvello {

OutputFile::OutputFile(Logger& l, Setup s)
    : log(l),
      setup(std::move(s)),
      selection(setup.span, [this](const PcmBlock& b) { pass(b); }) {}

bool OutputFile::open(WavWriter writer, bool streaming, const std::string& path) {
  if (setup.kind == OutputFormat::Kind::Wav) {
    wav = std::make_unique<WavRecorder>(log);
    wav->streaming = streaming;
    wav->Open(std::move(writer));
    if (!streaming) wav->BeginRecord();
    recorder = wav.get();
    return true;
  }
  encoderWriter = std::move(writer);
  encoderPath = path;
  if (begun) startEncoder();
  return true;
}

void OutputFile::startEncoder() {
  encoded = std::make_unique<EncodedRecorder>(log);
  std::string error;
  if (encoded->Open(setup.kind, std::move(*encoderWriter), setup.tags, setup.quality, error)) {
    recorder = encoded.get();
  } else {
    openFailure = encoderPath + ": " + error;
    log.Println(openFailure);
    encoded.reset();
  }
  encoderWriter.reset();
}

bool OutputFile::Create(const std::string& path, const Creator& create) {
  std::rename(path.c_str(), (path + "~").c_str());  // no backup is fine too
  std::string error;
  WavWriter writer = create(path, error);
  if (!error.empty() || !writer.Write) {
    openFailure = error;
    log.Println(error);
    return false;
  }
  return open(std::move(writer), false, path);
}

bool OutputFile::Stream(WavWriter writer) {
  // WAV on a stream carries its sizes up front: with a trimmed tail they are
  // known only at the end.
  deferred = setup.kind == OutputFormat::Kind::Wav && setup.span.trim;
  return open(std::move(writer), true, "standard output");
}

void OutputFile::CreateOnFirstSound(const std::string& path, Creator create) {
  pendingPath = path;
  pendingCreate = std::move(create);
}

SessionPlan OutputFile::Selected(const SessionPlan& p) const {
  SessionPlan s = p;
  const std::int64_t end =
      setup.span.end ? std::min(*setup.span.end, p.finalFrames) : p.finalFrames;
  s.finalFrames = std::max<std::int64_t>(end - setup.span.first, 0);
  return s;
}

void OutputFile::Begin(const SessionPlan& p) {
  plan = p;
  begun = true;
  if (encoderWriter) startEncoder();
  if (recorder != nullptr && !deferred) recorder->Begin(Selected(p));
}

void OutputFile::pass(const PcmBlock& block) {
  if (recorder == nullptr && !pendingPath.empty()) {
    Create(pendingPath, pendingCreate);
    pendingPath.clear();
  }
  level.Block(block);
  if (deferred) {
    held.insert(held.end(), block.samples, block.samples + block.frames * SessionPlan::Channels);
  } else if (recorder != nullptr) {
    recorder->Block(block);
  }
}

void OutputFile::Feed(const PcmBlock& block) { selection.Feed(block); }

void OutputFile::End(const SessionResult& result) {
  selection.Finish();
  if (recorder == nullptr) return;
  if (deferred) {
    SessionPlan whole = plan;
    whole.finalFrames = static_cast<std::int64_t>(held.size()) / SessionPlan::Channels;
    recorder->Begin(whole);
    if (!held.empty()) recorder->Block(PcmBlock{held.data(), whole.finalFrames, 0});
  }
  recorder->End(result);
}

std::string OutputFile::Failure() const {
  if (!openFailure.empty()) return openFailure;
  if (wav) return wav->Failure();
  if (encoded) return encoded->Failure();
  return "";
}

}  // namespace orvello

// The render loop: chunks pulled from a renderer, converted to PCM and handed to the sinks.
#include "orvello/session/Session.h"

#include "orvello/mml/MML.h"
#include "orvello/renderer/Renderer.h"
#include "orvello/session/PcmConverter.h"
#include "orvello/session/TrackMix.h"

namespace orvello {

namespace {
constexpr std::int64_t kChunkSamples = SessionPlan::ChunkFrames * SessionPlan::Channels;
static_assert(SessionPlan::ChunkFrames == Renderer::kChunkFrames);
}  // namespace

Session::Session(SessionOptions o) : options(std::move(o)) {}

void Session::Compile(const std::string& text) {
  MML mml;
  if (options.expandedTextLimit > 0) mml.expandedTextLimit = options.expandedTextLimit;
  mml.recordNotes = options.recordNotes;
  mml.includes = options.includes;
  piece = mml.Compile(text);
}

void Session::Use(std::shared_ptr<const Piece> p) { piece = std::move(p); }

SessionPlan Session::Plan() const {
  Renderer::Options render;
  render.passes = options.passes;
  render.fadeFrames = options.fadeFrames;
  return SessionPlan::For(Renderer::TotalMSec(*piece, render), options.maxFrames);
}

std::string Session::Refusal() const {
  const std::int64_t voices = Renderer::Voices(*piece);
  if (voices <= Renderer::kMaxVoices) return "";
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  return "its " + std::to_string(piece->MusicTracks()) + " tracks have " + std::to_string(voices) +
         " voices in all, more than the " + std::to_string(Renderer::kMaxVoices) +
         " a render may have (" + std::to_string(Renderer::kVoiceBytes >> 10) +
         " KiB each: about " +
         std::to_string((voices * Renderer::kVoiceBytes + kGiB - 1) / kGiB) + " GiB)";
}

SessionResult Session::Render(SessionSink& sink) {
  const SessionPlan plan = Plan();
  SessionResult result;
  sink.Begin(plan);
  if (!Refusal().empty()) {
    result.outcome = SessionOutcome::Stopped;
    sink.End(result);
    return result;
  }

  Renderer::Options render;
  render.threads = options.threads;
  render.trackParts = options.trackParts;
  render.renderAhead = options.renderAhead;
  render.passes = options.passes;
  render.fadeFrames = options.fadeFrames;
  if (options.bufferFrames > 0) render.bufferFrames = options.bufferFrames;
  const std::int64_t music = piece->MusicTracks();
  if (!options.solo.empty() || !options.mute.empty()) {
    render.mixed = TrackMix::Mixed(music, options.solo, options.mute);
  }
  Renderer renderer(piece, render);

  std::vector<double> mix(static_cast<std::size_t>(kChunkSamples));
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(kChunkSamples));
  // Per music track, its part of the chunk.
  std::vector<std::vector<double>> parts;
  std::vector<double*> partOut;
  std::vector<std::int16_t> partPcm;
  if (options.trackParts) {
    parts.assign(static_cast<std::size_t>(music), std::vector<double>(static_cast<std::size_t>(kChunkSamples)));
    for (auto& part : parts) partOut.push_back(part.data());
    partPcm.resize(static_cast<std::size_t>(kChunkSamples));
  }

  std::int64_t chunks = 0;
  std::int64_t lastPercent = -1;
  for (;;) {
    if (options.interrupted && options.interrupted()) {
      result.outcome = SessionOutcome::Interrupted;
      break;
    }
    if (plan.Complete(result.frames)) {
      result.outcome = SessionOutcome::Complete;
      break;
    }
    if (chunks >= plan.maxChunks) {
      result.outcome = SessionOutcome::Capped;
      break;
    }
    if (const std::int64_t percent = plan.Percent(result.frames); percent != lastPercent) {
      sink.Progress(percent);
      lastPercent = percent;
    }
    renderer.Render(mix.data(), SessionPlan::ChunkFrames, partOut.empty() ? nullptr : partOut.data());
    const std::int64_t clipped = PcmConverter::ToPcm(mix.data(), kChunkSamples, pcm.data());
    for (std::size_t t = 0; t < parts.size(); ++t) {
      const std::int64_t partClipped =
          PcmConverter::ToPcm(parts[t].data(), kChunkSamples, partPcm.data());
      sink.TrackBlock(static_cast<std::int64_t>(t) + 1,
                      PcmBlock{partPcm.data(), SessionPlan::ChunkFrames, partClipped});
    }
    ++chunks;
    result.frames += SessionPlan::ChunkFrames;
    if (!sink.Block(PcmBlock{pcm.data(), SessionPlan::ChunkFrames, clipped, mix.data()})) {
      result.outcome = SessionOutcome::Stopped;
      break;
    }
  }
  sink.End(result);
  return result;
}

}  // namespace orvello

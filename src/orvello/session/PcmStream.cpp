// The render as 16-bit PCM chunks: the renderer pulled, each chunk converted, the plan's end kept.
#include "orvello/session/PcmStream.h"

#include "orvello/session/PcmConverter.h"
#include "orvello/session/TrackMix.h"

namespace orvello {

namespace {

// Each Next renders one chunk of doubles into mix, converts it to 16-bit samples in pcm and
// advances the two counters that Ended checks against the plan. Mix and Part hand out views of
// buffers the stream owns and reuses, so a chunk must be consumed before the next is made. The
// plan and the renderer are set up from the same translated options, which keeps the announced
// length in step with what is rendered.
constexpr std::int64_t kChunkSamples = SessionPlan::ChunkFrames * SessionPlan::Channels;
static_assert(SessionPlan::ChunkFrames == Renderer::kChunkFrames);

Renderer::Options rendererOptions(const Piece& piece, const PcmStreamOptions& o) {
  Renderer::Options r;
  r.threads = o.threads;
  r.trackParts = o.trackParts;
  r.renderAhead = o.renderAhead;
  r.passes = o.passes;
  r.fadeFrames = o.fadeFrames;
  if (o.bufferFrames > 0) r.bufferFrames = o.bufferFrames;
  // With both lists empty r.mixed keeps the renderer's own default; a table is built only when a
  // solo or mute number was given.
  if (!o.solo.empty() || !o.mute.empty()) {
    r.mixed = TrackMix::Mixed(piece.MusicTracks(), o.solo, o.mute);
  }
  return r;
}

}  // namespace

SessionPlan PcmStream::PlanOf(const Piece& piece, const PcmStreamOptions& options) {
  return SessionPlan::For(Renderer::TotalMSec(piece, rendererOptions(piece, options)),
                          options.maxFrames);
}

PcmStream::PcmStream(std::shared_ptr<const Piece> piece, const PcmStreamOptions& options)
    : plan(PlanOf(*piece, options)),
      renderer(piece, rendererOptions(*piece, options)),
      mix(static_cast<std::size_t>(kChunkSamples)),
      pcm(static_cast<std::size_t>(kChunkSamples)) {
  // partOut holds raw pointers into the storage of parts, so parts gets its final size first and
  // must not be resized afterwards. Without trackParts partOut stays empty, and Next then passes
  // null for the parts.
  if (options.trackParts) {
    const auto music = static_cast<std::size_t>(piece->MusicTracks());
    parts.assign(music, std::vector<double>(static_cast<std::size_t>(kChunkSamples)));
    for (auto& part : parts) partOut.push_back(part.data());
    partPcm.resize(static_cast<std::size_t>(kChunkSamples));
  }
}

std::string PcmStream::Refusal(const Piece& piece) {
  const std::int64_t voices = Renderer::Voices(piece);
  if (voices <= Renderer::kMaxVoices) return "";
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  // The size is rounded up to whole GiB by adding kGiB - 1 before dividing: a need of 2.1 GiB is
  // shown as 3.
  return "its " + std::to_string(piece.MusicTracks()) + " tracks have " + std::to_string(voices) +
         " voices in all, more than the " + std::to_string(Renderer::kMaxVoices) +
         " a render may have (" + std::to_string(Renderer::kVoiceBytes >> 10) +
         " KiB each: about " +
         std::to_string((voices * Renderer::kVoiceBytes + kGiB - 1) / kGiB) + " GiB)";
}

std::optional<SessionOutcome> PcmStream::Ended() const {
  // Completion is tested before the cap, so a piece whose last needed chunk is also the last one
  // allowed ends as Complete.
  if (plan.Complete(frames)) return SessionOutcome::Complete;
  if (chunks >= plan.maxChunks) return SessionOutcome::Capped;
  return std::nullopt;
}

void PcmStream::Next() {
  renderer.Render(mix.data(), SessionPlan::ChunkFrames, partOut.empty() ? nullptr : partOut.data());
  // clipped is overwritten, not added to: it counts the current chunk only.
  clipped = PcmConverter::ToPcm(mix.data(), kChunkSamples, pcm.data());
  ++chunks;
  frames += SessionPlan::ChunkFrames;
}

PcmBlock PcmStream::Mix() const {
  return PcmBlock{pcm.data(), SessionPlan::ChunkFrames, clipped, mix.data()};
}

PcmBlock PcmStream::Part(std::int64_t track) {
  const std::int64_t partClipped =
      PcmConverter::ToPcm(PartValues(track), kChunkSamples, partPcm.data());
  return PcmBlock{partPcm.data(), SessionPlan::ChunkFrames, partClipped};
}

}  // namespace orvello

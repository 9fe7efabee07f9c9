// Live playback as a sink of the render, with its position line.
#include "orvello2wav/PlaybackSink.h"

#include <algorithm>

#include "orvello/session/TimePosition.h"

namespace orvello {

PlaybackSink::PlaybackSink(Playback& p, StatusLine& s, std::optional<std::int64_t> end,
                           std::optional<Repeats> r, bool again)
    : playback(p), status(s), endFrame(end), repeats(std::move(r)), repeatSpan(again) {
  playback.onProgress = [this](std::int64_t frame) {
    const Repeats::Place place = repeats ? repeats->Fold(frame) : Repeats::Place{frame, 0};
    status.Show(TimePosition::MSecOf(place.frame), repeats ? repeats->Label(frame) : "");
  };
}

bool PlaybackSink::Block(const PcmBlock& block) {
  const std::int64_t frames =
      endFrame ? std::clamp<std::int64_t>(*endFrame - fed, 0, block.frames) : block.frames;
  if (repeatSpan) {
    // The span's frames of the block, for the times after this one.
    const std::int64_t from = std::clamp<std::int64_t>(repeats->start - fed, 0, frames);
    span.insert(span.end(), block.samples + from * SessionPlan::Channels,
                block.samples + frames * SessionPlan::Channels);
  }
  fed += block.frames;
  const bool playing = playback.Play(block.samples, frames);
  return playing && (!endFrame || fed < *endFrame);
}

void PlaybackSink::End(const SessionResult& result) {
  const bool whole = result.outcome == SessionOutcome::Complete ||
                     result.outcome == SessionOutcome::Capped ||
                     result.outcome == SessionOutcome::Stopped;
  if (whole && repeatSpan && !span.empty()) {
    // Again and again, without a pause between, until a stop.
    const auto frames = static_cast<std::int64_t>(span.size()) / SessionPlan::Channels;
    while (playback.Play(span.data(), frames)) {
    }
  }
  if (whole && !playback.Stopped()) playback.Finish();
  if (!whole || playback.Stopped()) playback.Abort();
  status.End();
}

}  // namespace orvello

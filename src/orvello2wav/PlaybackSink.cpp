// Live playback as a sink of the render, with its position line.
#include "orvello2wav/PlaybackSink.h"

#include <algorithm>

#include "orvello/session/TimePosition.h"

namespace orvello {

PlaybackSink::PlaybackSink(Playback& p, StatusLine& s, std::optional<std::int64_t> end)
    : playback(p), status(s), endFrame(end) {
  playback.onProgress = [this](std::int64_t frame) {
    status.Show(TimePosition::MSecOf(frame));
  };
}

bool PlaybackSink::Block(const PcmBlock& block) {
  const std::int64_t frames =
      endFrame ? std::clamp<std::int64_t>(*endFrame - fed, 0, block.frames) : block.frames;
  fed += block.frames;
  const bool playing = playback.Play(block.samples, frames);
  return playing && (!endFrame || fed < *endFrame);
}

void PlaybackSink::End(const SessionResult& result) {
  const bool whole = result.outcome == SessionOutcome::Complete ||
                     result.outcome == SessionOutcome::Capped ||
                     result.outcome == SessionOutcome::Stopped;
  if (whole && !playback.Stopped()) playback.Finish();
  if (!whole || playback.Stopped()) playback.Abort();
  status.End();
}

}  // namespace orvello

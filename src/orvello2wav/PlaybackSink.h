// Live playback as a sink of the render, with its position line.
#pragma once

#include <cstdint>
#include <optional>

#include <vector>

#include "orvello/playback/Playback.h"
#include "orvello/session/SessionSink.h"
#include "orvello2wav/Repeats.h"
#include "orvello2wav/StatusLine.h"

namespace orvello {

// Plays the mix as the session delivers it, up to the span's end if there
// is one, and keeps the position line up to date: where in the piece, with
// a stretch played again and again folded into its first time and counted.
// At the end of the piece it waits until the device has played the last
// frame; after a stop it drops what the device still holds. Repeating a
// span, it keeps the span's frames, and after the render plays them again
// and again until a stop.
class PlaybackSink : public SessionSink {
 public:
  // Neither is owned. endFrame: the frame of the full render to stop at.
  // repeats: the stretch the render plays again and again; with repeatSpan
  // the span from repeats.start to endFrame, played again after the render.
  PlaybackSink(Playback& playback, StatusLine& status, std::optional<std::int64_t> endFrame,
               std::optional<Repeats> repeats = std::nullopt, bool repeatSpan = false);

  bool Block(const PcmBlock& block) override;
  void End(const SessionResult& result) override;

 private:
  Playback& playback;
  StatusLine& status;
  std::optional<std::int64_t> endFrame;
  std::optional<Repeats> repeats;
  bool repeatSpan;
  std::vector<std::int16_t> span;
  std::int64_t fed = 0;
};

}  // namespace orvello

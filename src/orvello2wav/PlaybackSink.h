// Live playback as a sink of the render, with its position line.
#pragma once

#include <cstdint>
#include <optional>

#include "orvello/playback/Playback.h"
#include "orvello/session/SessionSink.h"
#include "orvello2wav/StatusLine.h"

namespace orvello {

// Plays the mix as the session delivers it, up to the span's end if there
// is one, and keeps the position line up to date. At the end of the piece
// it waits until the device has played the last frame; after a stop it
// drops what the device still holds.
class PlaybackSink : public SessionSink {
 public:
  // Neither is owned. endFrame: the frame of the full render to stop at.
  PlaybackSink(Playback& playback, StatusLine& status, std::optional<std::int64_t> endFrame);

  bool Block(const PcmBlock& block) override;
  void End(const SessionResult& result) override;

 private:
  Playback& playback;
  StatusLine& status;
  std::optional<std::int64_t> endFrame;
  std::int64_t fed = 0;
};

}  // namespace orvello

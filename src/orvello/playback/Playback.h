// Plays a render on a sound output in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvello/playback/AudioOutput.h"

namespace orvello {

// Takes the render's blocks in order and plays them from a start frame on.
// The output's blocking writes pace the caller to real time; the blocks are
// written in short pieces so that a stop request is seen at once.
class Playback {
 public:
  // About 23 ms of sound: how long a stop request may wait.
  static constexpr std::int64_t PieceFrames = 1024;
  static constexpr std::int64_t DrainPollMs = 10;

  // Plays the render's frames from startFrame on (those before are passed
  // over as they arrive).
  Playback(std::unique_ptr<AudioOutput> output, std::int64_t startFrame);

  // The render's next frames, interleaved stereo. False once stopped or
  // failed: the rest of the render is not wanted.
  bool Play(const std::int16_t* samples, std::int64_t frames);
  // The end of the piece: waits until every frame has been heard.
  bool Finish();
  // Drops what is queued (after a stop request).
  void Abort();

  // Stopped by a request or a failure: the rest is not wanted.
  bool Stopped() const { return stopped; }
  // The frame of the piece being heard now; after a stop request, the one
  // heard when it came.
  std::int64_t HeardFrame();
  // Empty while every write succeeded; else the first failure.
  const std::string& Failure() const { return failure; }
  const AudioOutput& Output() const { return *output; }

  // Asked before each piece; true stops the playback.
  std::function<bool()> stopRequested;
  // Told after each piece, with HeardFrame().
  std::function<void(std::int64_t frame)> onProgress;

 private:
  bool stop();
  bool fail(const std::string& what, const std::string& why);

  std::unique_ptr<AudioOutput> output;
  std::int64_t startFrame;
  std::int64_t renderedFrames = 0;
  std::int64_t writtenFrames = 0;
  bool stopped = false;
  bool drained = false;
  std::optional<std::int64_t> heardAtStop;
  std::string failure;
};

}  // namespace orvello

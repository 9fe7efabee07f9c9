// The sound device interface that playback writes to.
#pragma once

#include <cstdint>
#include <string>

#include "orvello/mnumeric/MUnits.h"

namespace orvello {

// A device that plays interleaved 16-bit stereo frames (left, right) at
// 44.1 kHz in real time. Each call returns an error text, empty on success.
class AudioOutput {
 public:
  static constexpr std::int64_t Channels = MUnits::kOutputChannels;
  // How much the device holds ahead of what is heard: enough to ride over a
  // busy moment of the renderer, little enough that stopping feels at once.
  static constexpr std::int64_t BufferMs = 250;

  virtual ~AudioOutput() = default;

  // Queues whole frames; blocks while the device's buffer is full, which is
  // what paces the render to real time.
  virtual std::string Write(const std::int16_t* samples, std::int64_t frames) = 0;
  // Waits until every frame written has been played.
  virtual std::string Drain() = 0;
  // Discards what is queued, at once.
  virtual void Drop() = 0;
  // Frames written but not yet heard (0 when the device cannot tell).
  virtual std::int64_t PendingFrames() = 0;
  // What is playing, for messages: "PulseAudio sink orv", "ALSA device default".
  virtual std::string Name() const = 0;
};

}  // namespace orvello

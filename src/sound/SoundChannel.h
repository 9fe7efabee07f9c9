// Placeholder of an audio output channel.
#pragma once

#include <atomic>
#include <memory>

namespace sound {

// Placeholder of an audio output channel. It owns no device: starting and
// stopping it only flips the process-wide flag that the front end polls.
class SoundChannel {
 public:
  void start();
  void Stop();

  // True while the sequencer is delivering blocks. Written by the
  // sequencer's timer threads, read by the polling loop without a lock.
  static std::atomic<bool> outputActive;
};

std::unique_ptr<SoundChannel> NewSoundChannel();

}  // namespace sound

// Placeholder of the sound output.
#pragma once

#include <memory>

#include "sound/SoundChannel.h"

namespace sound {

// Placeholder of the sound output; its channel exists once output has
// started at least once.
class Sound {
 public:
  // Starts output on a new channel and returns it (owned by the sound).
  SoundChannel* Play();
  SoundChannel* PlayWithPos();

  std::unique_ptr<SoundChannel> channel;
};

std::unique_ptr<Sound> NewSound();

}  // namespace sound

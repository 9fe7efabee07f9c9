// Placeholder of the sound output.
#include "sound/Sound.h"

namespace sound {

SoundChannel* Sound::Play() {
  channel = NewSoundChannel();
  channel->start();
  return channel.get();
}

SoundChannel* Sound::PlayWithPos() { return Play(); }

std::unique_ptr<Sound> NewSound() { return std::make_unique<Sound>(); }

}  // namespace sound

// Placeholder of an audio output channel.
#include "sound/SoundChannel.h"

namespace sound {

std::atomic<bool> SoundChannel::outputActive{false};

void SoundChannel::start() { outputActive.store(true); }

void SoundChannel::Stop() { outputActive.store(false); }

std::unique_ptr<SoundChannel> NewSoundChannel() { return std::make_unique<SoundChannel>(); }

}  // namespace sound

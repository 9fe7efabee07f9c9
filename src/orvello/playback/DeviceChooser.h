// Picks the sound output that a device name asks for.
#pragma once

#include <memory>
#include <string>

#include "orvello/playback/AudioOutput.h"

namespace orvello {

// The device name: empty for the usual choice (the PulseAudio server's
// default sink, else ALSA's "default"); "pulse:SINK" or "alsa:DEVICE" for
// one of them alone; any other NAME is a PulseAudio sink where a server
// answers and an ALSA device otherwise.
class DeviceChooser {
 public:
  static constexpr const char* PulsePrefix = "pulse:";
  static constexpr const char* AlsaPrefix = "alsa:";
  static constexpr const char* AlsaDefault = "default";

  // The first output that opens; null when none does, with error naming
  // everything tried and why each failed.
  static std::unique_ptr<AudioOutput> Open(const std::string& device, std::string& error);
};

}  // namespace orvello

// Picks the sound output that a device name asks for.
#include "orvello/playback/DeviceChooser.h"

#include <string_view>

#include "orvello/playback/AlsaOutput.h"
#include "orvello/playback/PulseOutput.h"

namespace orvello {

namespace {

// Turns a device name into an open output, trying PulseAudio before ALSA. Strip removes a matching
// prefix in place, and a match switches the other system off; without one, both are tried with the
// same name. Each failure is added to the text that becomes error if nothing opens.
bool Strip(std::string& name, std::string_view prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  name.erase(0, prefix.size());
  return true;
}

}  // namespace

std::unique_ptr<AudioOutput> DeviceChooser::Open(const std::string& device, std::string& error) {
  std::string name = device;
  bool tryPulse = true;
  bool tryAlsa = true;
  if (Strip(name, PulsePrefix)) {
    tryAlsa = false;
  } else if (Strip(name, AlsaPrefix)) {
    tryPulse = false;
  }
  std::string tried;
  if (tryPulse) {
    std::string why;
    if (auto out = PulseOutput::Open(name, why)) return out;
    tried = "PulseAudio (" + PulseOutput::ServerName() + ", " +
            (name.empty() ? std::string("default sink") : "sink \"" + name + "\"") + "): " + why;
  }
  if (tryAlsa) {
    // An empty name, also what is left of a bare "alsa:", becomes "default"; "alsa:hw:0" arrives
    // here as "hw:0".
    const std::string alsaName = name.empty() ? AlsaDefault : name;
    std::string why;
    if (auto out = AlsaOutput::Open(alsaName, why)) return out;
    if (!tried.empty()) tried += "; ";
    tried += "ALSA (device \"" + alsaName + "\"): " + why;
  }
  error = "no sound output could be opened: " + tried;
  return nullptr;
}

}  // namespace orvello

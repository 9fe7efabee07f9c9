// Playback on an ALSA device.
#pragma once

#include <memory>
#include <string>

#include "orvello/playback/AudioOutput.h"

struct _snd_pcm;

namespace orvello {

// One ALSA playback device ("default", "hw:0", "pulse", ...).
class AlsaOutput : public AudioOutput {
 public:
  // Opens device for 16-bit stereo at 44.1 kHz. On failure returns null and
  // sets error to the library's reason.
  static std::unique_ptr<AlsaOutput> Open(const std::string& device, std::string& error);

  ~AlsaOutput() override;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  std::string Write(const std::int16_t* samples, std::int64_t frames) override;
  std::string Drain() override;
  void Drop() override;
  std::int64_t PendingFrames() override;
  std::string Name() const override;

 private:
  AlsaOutput(_snd_pcm* pcm, std::string device);

  _snd_pcm* pcm;
  std::string device;
};

}  // namespace orvello

// Playback through a PulseAudio server (libpulse-simple).
#pragma once

#include <memory>
#include <string>

#include "orvello/playback/AudioOutput.h"

struct pa_simple;

namespace orvello {

// One playback stream on a PulseAudio server: the one PULSE_SERVER names,
// else the user's default server.
class PulseOutput : public AudioOutput {
 public:
  // Opens a stream on sink (empty: the server's default sink). On failure
  // returns null and sets error to the library's reason.
  static std::unique_ptr<PulseOutput> Open(const std::string& sink, std::string& error);
  // The server a connection tries, for messages.
  static std::string ServerName();

  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  std::string Write(const std::int16_t* samples, std::int64_t frames) override;
  std::string Drain() override;
  void Drop() override;
  std::int64_t PendingFrames() override;
  std::string Name() const override;

 private:
  PulseOutput(pa_simple* stream, std::string sink);

  pa_simple* stream;
  std::string sink;
};

}  // namespace orvello

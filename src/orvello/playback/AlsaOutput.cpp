// Playback on an ALSA device.
#include "orvello/playback/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>

#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

constexpr unsigned kMicrosPerMs = 1000;
constexpr int kNoSoftResample = 0;

// The library prints its own diagnostics on standard error; the caller
// reports the failure once, in its own words.
extern "C" void Quiet(const char*, int, const char*, int, const char*, ...) {}

std::string Reason(long code) { return snd_strerror(static_cast<int>(code)); }

}  // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& device, std::string& error) {
  snd_lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  int code = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (code < 0) {
    error = Reason(code);
    return nullptr;
  }
  code = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                            static_cast<unsigned>(Channels),
                            static_cast<unsigned>(MUnits::kSampleRate), kNoSoftResample,
                            static_cast<unsigned>(BufferMs) * kMicrosPerMs);
  if (code < 0) {
    error = Reason(code);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::unique_ptr<AlsaOutput>(new AlsaOutput(pcm, device));
}

AlsaOutput::AlsaOutput(snd_pcm_t* p, std::string name) : pcm(p), device(std::move(name)) {}

AlsaOutput::~AlsaOutput() { snd_pcm_close(pcm); }

std::string AlsaOutput::Write(const std::int16_t* samples, std::int64_t count) {
  auto frames = static_cast<snd_pcm_uframes_t>(count);
  while (frames > 0) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, frames);
    if (n < 0) {
      // An underrun or a signal: recover and write the same frames again.
      const int recovered = snd_pcm_recover(pcm, static_cast<int>(n), 1);
      if (recovered < 0) return Reason(recovered);
      continue;
    }
    frames -= static_cast<snd_pcm_uframes_t>(n);
    samples += n * Channels;
  }
  return "";
}

std::string AlsaOutput::Drain() {
  const int code = snd_pcm_drain(pcm);
  return code < 0 ? Reason(code) : "";
}

void AlsaOutput::Drop() { snd_pcm_drop(pcm); }

std::int64_t AlsaOutput::PendingFrames() {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) return 0;
  return static_cast<std::int64_t>(delay);
}

std::string AlsaOutput::Name() const { return "ALSA device " + device; }

}  // namespace orvello

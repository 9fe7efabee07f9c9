// Playback on an ALSA device.
#include "orvello/playback/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/sharedlibrary/SharedLibrary.h"

namespace orvello {

namespace {

// Plays 16-bit stereo through ALSA, with the library loaded at run time instead of linked. Open
// gets the function table from Alsa, opens and configures the device, and only then makes an
// AlsaOutput, which owns the handle until its destructor closes it. The other members call through
// the same table without checking it, since no object exists unless every function was found.
constexpr unsigned kMicrosPerMs = 1000;
constexpr int kNoSoftResample = 0;

// The library prints its own diagnostics on standard error; the caller
// reports the failure once, in its own words.
extern "C" void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The library's functions, loaded by the first device opened.
struct AlsaApi {
  // decltype takes each pointer's type from the ALSA header without using the function itself, so
  // the calls are type-checked but need nothing from the library at link time.
  decltype(&snd_lib_error_set_handler) libErrorSetHandler = nullptr;
  decltype(&snd_pcm_open) pcmOpen = nullptr;
  decltype(&snd_pcm_set_params) pcmSetParams = nullptr;
  decltype(&snd_pcm_close) pcmClose = nullptr;
  decltype(&snd_pcm_writei) pcmWritei = nullptr;
  decltype(&snd_pcm_recover) pcmRecover = nullptr;
  decltype(&snd_pcm_drain) pcmDrain = nullptr;
  decltype(&snd_pcm_drop) pcmDrop = nullptr;
  decltype(&snd_pcm_delay) pcmDelay = nullptr;
  decltype(&snd_strerror) strerror = nullptr;
  std::string error;  // empty when all of them were found
};

const AlsaApi& Alsa() {
  // The static is initialised once, even with several threads, and a failed load is kept too:
  // later calls see the same error and do not try again.
  static const AlsaApi api = [] {
    AlsaApi a;
    SharedLibrary lib("libasound.so.2", "libasound2");
    lib.Bind(a.libErrorSetHandler, "snd_lib_error_set_handler");
    lib.Bind(a.pcmOpen, "snd_pcm_open");
    lib.Bind(a.pcmSetParams, "snd_pcm_set_params");
    lib.Bind(a.pcmClose, "snd_pcm_close");
    lib.Bind(a.pcmWritei, "snd_pcm_writei");
    lib.Bind(a.pcmRecover, "snd_pcm_recover");
    lib.Bind(a.pcmDrain, "snd_pcm_drain");
    lib.Bind(a.pcmDrop, "snd_pcm_drop");
    lib.Bind(a.pcmDelay, "snd_pcm_delay");
    lib.Bind(a.strerror, "snd_strerror");
    a.error = lib.Error();
    // With a function missing, this pointer may be null, so the handler is set only after a full
    // load.
    if (a.error.empty()) a.libErrorSetHandler(Quiet);
    return a;
  }();
  return api;
}

std::string Reason(long code) { return Alsa().strerror(static_cast<int>(code)); }

}  // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& device, std::string& error) {
  const AlsaApi& alsa = Alsa();
  if (!alsa.error.empty()) {
    error = alsa.error;
    return nullptr;
  }
  snd_pcm_t* pcm = nullptr;
  // Mode 0 opens the device in blocking mode, which makes writes wait while the buffer is full.
  int code = alsa.pcmOpen(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (code < 0) {
    error = Reason(code);
    return nullptr;
  }
  // The last argument is the latency in microseconds: 250 ms * 1000 = 250000. Soft resampling is
  // turned off, so the library does not convert the rate for a device that cannot run at it.
  code = alsa.pcmSetParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(Channels),
                           static_cast<unsigned>(MUnits::kSampleRate), kNoSoftResample,
                           static_cast<unsigned>(BufferMs) * kMicrosPerMs);
  if (code < 0) {
    error = Reason(code);
    // No AlsaOutput owns the handle yet, so it has to be closed here.
    alsa.pcmClose(pcm);
    return nullptr;
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<AlsaOutput>(new AlsaOutput(pcm, device));
}

AlsaOutput::AlsaOutput(snd_pcm_t* p, std::string name) : pcm(p), device(std::move(name)) {}

AlsaOutput::~AlsaOutput() { Alsa().pcmClose(pcm); }

std::string AlsaOutput::Write(const std::int16_t* samples, std::int64_t count) {
  auto frames = static_cast<snd_pcm_uframes_t>(count);
  while (frames > 0) {
    const snd_pcm_sframes_t n = Alsa().pcmWritei(pcm, samples, frames);
    if (n < 0) {
      // An underrun or a signal: recover and write the same frames again.
      const int recovered = Alsa().pcmRecover(pcm, static_cast<int>(n), 1);
      if (recovered < 0) return Reason(recovered);
      continue;
    }
    // A write may take fewer frames than asked. If 600 of 1000 are taken, 400 remain and samples
    // moves on by 1200 values, two per frame.
    frames -= static_cast<snd_pcm_uframes_t>(n);
    samples += n * Channels;
  }
  return "";
}

std::string AlsaOutput::Drain() {
  const int code = Alsa().pcmDrain(pcm);
  return code < 0 ? Reason(code) : "";
}

void AlsaOutput::Drop() { Alsa().pcmDrop(pcm); }

std::int64_t AlsaOutput::PendingFrames() {
  snd_pcm_sframes_t delay = 0;
  // An error or a negative delay counts as nothing queued, so a caller waiting for the queue to
  // empty does not wait on it.
  if (Alsa().pcmDelay(pcm, &delay) < 0 || delay < 0) return 0;
  return static_cast<std::int64_t>(delay);
}

std::string AlsaOutput::Name() const { return "ALSA device " + device; }

}  // namespace orvello

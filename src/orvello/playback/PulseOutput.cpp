// Playback through a PulseAudio server (libpulse-simple).
#include "orvello/playback/PulseOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/sharedlibrary/SharedLibrary.h"

namespace orvello {

namespace {

// Plays 16-bit sound through a PulseAudio stream, with the library's functions looked up at run
// time. Open fills the function table through Pulse(), describes the format and buffer, and hands
// out an object only once a stream exists, so the other methods use table and stream without
// checking them. Write and Drain return an empty string on success, else the library's text from
// Reason. The destructor frees the stream that Open obtained.
constexpr std::int64_t kMicrosPerSecond = 1000000;

// The library's functions, loaded by the first stream opened.
struct PulseApi {
  decltype(&pa_simple_new) simpleNew = nullptr;
  decltype(&pa_simple_free) simpleFree = nullptr;
  decltype(&pa_simple_write) simpleWrite = nullptr;
  decltype(&pa_simple_drain) simpleDrain = nullptr;
  decltype(&pa_simple_flush) simpleFlush = nullptr;
  decltype(&pa_simple_get_latency) simpleGetLatency = nullptr;
  decltype(&pa_strerror) strerror = nullptr;
  std::string error;  // empty when all of them were found
};

// The table is filled once, on the first call. A failed lookup is kept too: later calls see the
// same error and do not try again.
const PulseApi& Pulse() {
  static const PulseApi api = [] {
    PulseApi a;
    SharedLibrary lib("libpulse-simple.so.0", "libpulse0");
    lib.Bind(a.simpleNew, "pa_simple_new");
    lib.Bind(a.simpleFree, "pa_simple_free");
    lib.Bind(a.simpleWrite, "pa_simple_write");
    lib.Bind(a.simpleDrain, "pa_simple_drain");
    lib.Bind(a.simpleFlush, "pa_simple_flush");
    lib.Bind(a.simpleGetLatency, "pa_simple_get_latency");
    lib.Bind(a.strerror, "pa_strerror");  // of libpulse, which libpulse-simple loads
    a.error = lib.Error();
    return a;
  }();
  return api;
}

// Needs a loaded table, as strerror may be null otherwise; Open tests the table's error before
// anything can get here.
std::string Reason(int code) { return Pulse().strerror(code); }

}  // namespace

std::string PulseOutput::ServerName() {
  const char* named = std::getenv("PULSE_SERVER");
  return named != nullptr && *named != '\0' ? std::string(named) : "the default server";
}

std::unique_ptr<PulseOutput> PulseOutput::Open(const std::string& sink, std::string& error) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_S16NE;
  sampleFormat.rate = static_cast<std::uint32_t>(MUnits::kSampleRate);
  sampleFormat.channels = static_cast<std::uint8_t>(Channels);
  const auto bufferBytes = static_cast<std::uint32_t>(
      MUnits::kSampleRate * BufferMs / MUnits::kMsPerSecond * MUnits::kBytesPerFrame);
  pa_buffer_attr attr{};
  // All ones leaves a field to the server's default; only the target length, which sets how much
  // sound is queued ahead, is chosen here.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = bufferBytes;
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const PulseApi& pulse = Pulse();
  if (!pulse.error.empty()) {
    error = pulse.error;
    return nullptr;
  }
  int code = 0;
  // The null server name lets the library pick the server, which is where PULSE_SERVER takes
  // effect; a null device means the default sink.
  pa_simple* stream = pulse.simpleNew(nullptr, "orvello2wav", PA_STREAM_PLAYBACK,
                                     sink.empty() ? nullptr : sink.c_str(), "piece", &sampleFormat,
                                     nullptr, &attr, &code);
  if (stream == nullptr) {
    error = Reason(code);
    return nullptr;
  }
  return std::unique_ptr<PulseOutput>(new PulseOutput(stream, sink));
}

PulseOutput::PulseOutput(pa_simple* s, std::string name) : stream(s), sink(std::move(name)) {}

// Freeing does not wait for queued sound: a caller that wants the tail heard calls Drain first.
PulseOutput::~PulseOutput() { Pulse().simpleFree(stream); }

std::string PulseOutput::Write(const std::int16_t* samples, std::int64_t frames) {
  int code = 0;
  // The library counts bytes, not frames: with two channels, 1024 frames are 4096 bytes.
  const auto bytes = static_cast<std::size_t>(frames * Channels) * sizeof *samples;
  if (Pulse().simpleWrite(stream, samples, bytes, &code) < 0) return Reason(code);
  return "";
}

std::string PulseOutput::Drain() {
  int code = 0;
  if (Pulse().simpleDrain(stream, &code) < 0) return Reason(code);
  return "";
}

void PulseOutput::Drop() {
  int code = 0;
  Pulse().simpleFlush(stream, &code);  // nothing to do about a failure: the stream goes next
}

std::int64_t PulseOutput::PendingFrames() {
  int code = 0;
  const pa_usec_t micros = Pulse().simpleGetLatency(stream, &code);
  // The library's failure value is reported as nothing pending; converted like a latency, it would
  // give a meaningless frame count.
  if (micros == static_cast<pa_usec_t>(-1)) return 0;
  // Multiplying first keeps latencies under a second from becoming 0: 500000 microseconds give
  // half the sample rate in frames.
  return static_cast<std::int64_t>(micros) * MUnits::kSampleRate /
         kMicrosPerSecond;
}

std::string PulseOutput::Name() const {
  return "PulseAudio sink " + (sink.empty() ? std::string("(default)") : sink);
}

}  // namespace orvello

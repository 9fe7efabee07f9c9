// Playback through a PulseAudio server (libpulse-simple).
#include "orvello/playback/PulseOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>

#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

std::string Reason(int code) { return pa_strerror(code); }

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
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = bufferBytes;
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int code = 0;
  pa_simple* stream = pa_simple_new(nullptr, "orvello2wav", PA_STREAM_PLAYBACK,
                                    sink.empty() ? nullptr : sink.c_str(), "piece", &sampleFormat,
                                    nullptr, &attr, &code);
  if (stream == nullptr) {
    error = Reason(code);
    return nullptr;
  }
  return std::unique_ptr<PulseOutput>(new PulseOutput(stream, sink));
}

PulseOutput::PulseOutput(pa_simple* s, std::string name) : stream(s), sink(std::move(name)) {}

PulseOutput::~PulseOutput() { pa_simple_free(stream); }

std::string PulseOutput::Write(const std::int16_t* samples, std::int64_t frames) {
  int code = 0;
  const auto bytes = static_cast<std::size_t>(frames * Channels) * sizeof *samples;
  if (pa_simple_write(stream, samples, bytes, &code) < 0) return Reason(code);
  return "";
}

std::string PulseOutput::Drain() {
  int code = 0;
  if (pa_simple_drain(stream, &code) < 0) return Reason(code);
  return "";
}

void PulseOutput::Drop() {
  int code = 0;
  pa_simple_flush(stream, &code);  // nothing to do about a failure: the stream goes next
}

std::int64_t PulseOutput::PendingFrames() {
  int code = 0;
  const pa_usec_t micros = pa_simple_get_latency(stream, &code);
  if (micros == static_cast<pa_usec_t>(-1)) return 0;
  return static_cast<std::int64_t>(micros) * MUnits::kSampleRate /
         kMicrosPerSecond;
}

std::string PulseOutput::Name() const {
  return "PulseAudio sink " + (sink.empty() ? std::string("(default)") : sink);
}

}  // namespace orvello

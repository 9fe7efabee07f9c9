// The engine's entry points for the web page: render one piece, stream its chunks, keep its WAV.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvello/render.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/WavRecorder.h"

namespace {

// The WAV file of the last render: the program's header and samples.
std::vector<std::uint8_t> wav;

void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Playing time, tags and warnings as one JSON object. The warnings are the
// compiler's lines; a line without a position is reported at line 0.
std::string describe(const orvello::Rendering& r) {
  std::string out = "{\"totalMs\":" + std::to_string(r.totalMSec) + ",\"title\":";
  appendJsonString(out, r.title);
  out += ",\"artist\":";
  appendJsonString(out, r.artist);
  out += ",\"comment\":";
  appendJsonString(out, r.comment);
  out += ",\"warnings\":[";
  bool first = true;
  std::size_t from = 0;
  while (from < r.warnings.size()) {
    std::size_t end = r.warnings.find('\n', from);
    if (end == std::string::npos) end = r.warnings.size();
    const std::string line = r.warnings.substr(from, end - from);
    from = end + 1;
    if (line.empty()) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"line\":0,\"column\":0,\"track\":-1,\"text\":";
    appendJsonString(out, line);
    out += '}';
  }
  out += "]}";
  return out;
}

// Hands the page the description (samples 0) or the newest chunk.
EM_JS(void, orvello_progress, (const char* description, const std::int16_t* samples, int frames), {
  Module.onProgress(description ? UTF8ToString(description) : null, samples, frames);
});

}  // namespace

extern "C" {

// Renders text (UTF-8) as the program does, up to maxFrames (below 0: the
// whole piece; 0 only compiles), and hands the page its description and then
// its chunks. Returns the number of frames.
EMSCRIPTEN_KEEPALIVE double orvello_render(const char* text, double maxFrames) {
  const auto limit = maxFrames < 0 ? orvello::RenderMaxFrames : static_cast<std::int64_t>(maxFrames);
  const orvello::Rendering r = orvello::Render(text, limit);
  orvello_progress(describe(r).c_str(), nullptr, 0);
  constexpr std::size_t kChunkSamples = 8192 * orvello::Rendering::Channels;
  for (std::size_t at = 0; at < r.samples.size(); at += kChunkSamples) {
    const std::size_t n = std::min(kChunkSamples, r.samples.size() - at);
    orvello_progress(nullptr, r.samples.data() + at, static_cast<int>(n / orvello::Rendering::Channels));
  }

  // The header from the program's own recorder, sized up front as for
  // standard output; the samples follow as they are (WebAssembly is little
  // endian, as the file is).
  wav.clear();
  orvello::Logger log([](const std::string&) {});
  orvello::WavRecorder recorder(log, [](const std::string&) {});
  orvello::WavWriter writer;
  writer.Write = [](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    wav.insert(wav.end(), bytes, bytes + size);
    return std::string();
  };
  writer.Seek = [](std::int64_t) { return std::string("not seekable"); };
  writer.Close = [] { return std::string(); };
  recorder.Open(writer);
  recorder.BeginRecordWithSizes(static_cast<std::int64_t>(r.samples.size()) * 2);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(r.samples.data());
  wav.insert(wav.end(), bytes, bytes + r.samples.size() * 2);
  return static_cast<double>(r.Frames());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* orvello_wav() { return wav.data(); }
EMSCRIPTEN_KEEPALIVE double orvello_wav_size() { return static_cast<double>(wav.size()); }

}  // extern "C"

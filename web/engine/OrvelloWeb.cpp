// The engine for the web page over the library: pieces compiled, rendered a chunk at a time, kept as WAV files.

#include <emscripten.h>

#include <orvello/render.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The files include lines may name at the next compile (the page's
// examples and the files opened in it), by name.
std::map<std::string, std::string> pageFiles;

// Include lines read the page's files: by the name as written, else by its
// last part (a file opened in the page has no folder).
orvello::Includes pageIncludes() {
  orvello::Includes includes;
  includes.read = [](const std::string& path, const std::string&) {
    orvello::IncludedFile f;
    f.lookedFor = {path};
    auto it = pageFiles.find(path);
    if (it == pageFiles.end()) it = pageFiles.find(path.substr(path.rfind('/') + 1));
    if (it == pageFiles.end()) return f;
    f.outcome = orvello::IncludedFile::Outcome::Read;
    f.name = it->first;
    f.identity = it->first;
    f.text = it->second;
    return f;
  };
  return includes;
}

// One piece the page asked for: its description, then its render as the
// program's WAV file, the chunk last read and the peak line at the end.
struct Job {
  explicit Job(const char* text) : piece(text, pageIncludes()) {}
  orvello::CompiledPiece piece;
  std::string description;
  std::optional<orvello::Stream> stream;
  std::vector<std::uint8_t> wav;
  std::vector<std::int16_t> chunk;
  std::string error;
  std::string level;
};

// The jobs of the module instance by handle; the page lives with one
// instance and releases every job it made.
std::map<int, std::unique_ptr<Job>> jobs;
int lastHandle = 0;

Job* job(int handle) {
  const auto found = jobs.find(handle);
  return found == jobs.end() ? nullptr : found->second.get();
}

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

std::string number(std::int64_t n) { return std::to_string(n); }

// "notes":[[track, start, end, note, line, column, endLine, endColumn], ...],
// times in seconds, places from 1 (the end is the character after the note's
// text; 0 for a note written in an included file, which the editor does not
// show).
void appendNotes(std::string& out, const orvello::PieceInfo& info) {
  out += ",\"notes\":[";
  char buf[160];
  bool first = true;
  for (const auto& track : info.notes) {
    for (const orvello::Note& n : track) {
      const long long shown = n.file.empty() ? 1 : 0;
      std::snprintf(buf, sizeof buf, "%s[%lld,%.4f,%.4f,%lld,%lld,%lld,%lld,%lld]", first ? "" : ",",
                    static_cast<long long>(n.track), n.startMSec / 1000.0,
                    (n.startMSec + n.lengthMSec) / 1000.0, static_cast<long long>(n.pitch),
                    shown * n.line, shown * n.column, shown * n.endLine, shown * n.endColumn);
      out += buf;
      first = false;
    }
  }
  out += ']';
}

// The compiled piece as the page reads it: playing time, track count, tags,
// warnings (the program's --check --json form, "file" empty for the text
// itself) and how many more were found, notes, each track's first sound
// ("sounds":[[form, variant], ...]), the bars' start times ("bars":[ms,
// ...]) and, for a piece with loop markers, its loop
// ("loop":{"start":s,"pass":s,"linedUp":bool}, seconds; else null).
std::string describe(const orvello::CompiledPiece& piece) {
  const orvello::PieceInfo& info = piece.Info();
  std::string out = "{\"totalMs\":" + number(info.totalMSec) + ",\"tracks\":" + number(info.tracks) +
                    ",\"title\":";
  appendJsonString(out, info.title);
  out += ",\"artist\":";
  appendJsonString(out, info.artist);
  out += ",\"comment\":";
  appendJsonString(out, info.comment);
  out += ",\"warnings\":" + piece.WarningsJson() + ",\"warningsNotStored\":" + number(info.moreWarnings);
  appendNotes(out, info);
  out += ",\"sounds\":[";
  for (std::size_t t = 0; t < info.sounds.size(); ++t) {
    out += (t > 0 ? ",[" : "[") + number(info.sounds[t].form) + ',' + number(info.sounds[t].variant) + ']';
  }
  out += "],\"bars\":[";
  char buf[32];
  for (std::size_t b = 0; b < info.barsMSec.size(); ++b) {
    std::snprintf(buf, sizeof buf, "%s%.1f", b > 0 ? "," : "", info.barsMSec[b]);
    out += buf;
  }
  out += "],\"loop\":";
  if (info.loop) {
    char loop[96];
    const double rate = static_cast<double>(orvello::Rendering::SampleRate);
    std::snprintf(loop, sizeof loop, "{\"start\":%.6f,\"pass\":%.6f,\"linedUp\":%s}",
                  static_cast<double>(info.loop->startFrame) / rate,
                  static_cast<double>(info.loop->passFrames) / rate, info.loop->linedUp ? "true" : "false");
    out += loop;
  } else {
    out += "null";
  }
  out += "}";
  return out;
}

std::vector<int> tracks(const int* numbers, int count) { return std::vector<int>(numbers, numbers + count); }

}  // namespace

extern "C" {

// The page's files that include lines may name: cleared, then added one by
// one before a compile.
EMSCRIPTEN_KEEPALIVE void orvello_clear_files() { pageFiles.clear(); }
EMSCRIPTEN_KEEPALIVE void orvello_add_file(const char* name, const char* text) {
  pageFiles[name] = text;
}

// Compiles text (UTF-8), its include lines reading the page's files, into a
// new job and returns its handle; its description (JSON) is then at
// orvello_description.
EMSCRIPTEN_KEEPALIVE int orvello_compile(const char* text) {
  auto made = std::make_unique<Job>(text);
  made->description = describe(made->piece);
  jobs[++lastHandle] = std::move(made);
  return lastHandle;
}

EMSCRIPTEN_KEEPALIVE const char* orvello_description(int handle) {
  return job(handle)->description.c_str();
}

// Starts the job's render as the program's, up to maxFrames (below 0: the
// whole piece), with the mix of the solo and mute track numbers and, for a
// piece with a loop, so many passes of it (0: for ever, up to maxFrames) and
// a fade of fadeFrames after them (the program's --loops and --fade).
// Returns the frames the render will make, or -1 when a list names a track
// the piece lacks (the message at orvello_error).
EMSCRIPTEN_KEEPALIVE double orvello_start(int handle, double maxFrames, const int* solo, int soloCount,
                                          const int* mute, int muteCount, int loops, double fadeFrames) {
  Job& j = *job(handle);
  orvello::RenderOptions options;
  if (maxFrames >= 0) options.maxFrames = static_cast<std::int64_t>(maxFrames);
  options.solo = tracks(solo, soloCount);
  options.mute = tracks(mute, muteCount);
  options.loops = loops;
  options.fadeFrames = static_cast<std::int64_t>(fadeFrames);
  orvello::Stream& stream = j.stream.emplace(j.piece, options);
  if (!stream.Error().empty()) {
    j.error = stream.Error();
    return -1;
  }
  const auto header = orvello::WavFileHeader(stream.TotalFrames(), stream.MarkedLoop());
  j.wav.assign(header.begin(), header.end());
  j.wav.reserve(header.size() + static_cast<std::size_t>(stream.TotalFrames() * 4));
  j.chunk.resize(orvello::Stream::ChunkFrames * orvello::Rendering::Channels);
  return static_cast<double>(stream.TotalFrames());
}

EMSCRIPTEN_KEEPALIVE const char* orvello_error(int handle) { return job(handle)->error.c_str(); }

// Renders the job's next chunk, appends it to its WAV file and returns its
// frames (at orvello_chunk); 0 at the end, when the peak line is made.
EMSCRIPTEN_KEEPALIVE int orvello_read(int handle) {
  Job& j = *job(handle);
  const std::int64_t frames = j.stream->Read(j.chunk.data(), orvello::Stream::ChunkFrames);
  // The module is little-endian, as the file's samples are.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(j.chunk.data());
  j.wav.insert(j.wav.end(), bytes, bytes + frames * orvello::Rendering::Channels * 2);
  if (frames == 0 && j.level.empty()) {
    j.level = j.stream->PeakLine();
    // The file ends with the loop it marks, as the program's does.
    if (const auto loop = j.stream->MarkedLoop()) {
      const auto chunk = orvello::WavLoopChunk(*loop);
      j.wav.insert(j.wav.end(), chunk.begin(), chunk.end());
    }
  }
  return static_cast<int>(frames);
}

// The frames of the job's render, and the loop its file marks (-1 for none):
// its first frame and its length.
EMSCRIPTEN_KEEPALIVE double orvello_frames(int handle) {
  return static_cast<double>(job(handle)->stream->TotalFrames());
}
EMSCRIPTEN_KEEPALIVE double orvello_loop_start(int handle) {
  const auto loop = job(handle)->stream->MarkedLoop();
  return loop ? static_cast<double>(loop->start) : -1;
}
EMSCRIPTEN_KEEPALIVE double orvello_loop_frames(int handle) {
  const auto loop = job(handle)->stream->MarkedLoop();
  return loop ? static_cast<double>(loop->frames) : -1;
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* orvello_chunk(int handle) { return job(handle)->chunk.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* orvello_wav(int handle) { return job(handle)->wav.data(); }
EMSCRIPTEN_KEEPALIVE double orvello_wav_size(int handle) {
  return static_cast<double>(job(handle)->wav.size());
}
// The program's peak line of the finished render ("peak -8.5 dBFS left, ...").
EMSCRIPTEN_KEEPALIVE const char* orvello_level(int handle) { return job(handle)->level.c_str(); }

EMSCRIPTEN_KEEPALIVE void orvello_release(int handle) { jobs.erase(handle); }

// Jobs this instance has made: a page that keeps one instance counts up.
EMSCRIPTEN_KEEPALIVE int orvello_jobs() { return lastHandle; }

}  // extern "C"

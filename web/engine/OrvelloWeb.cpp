// The engine's entry points for the web page: render one piece, stream its chunks, keep its WAV.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvello/mevent/MEvent.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mml/MML.h"
#include "orvello/session/FanOutSink.h"
#include "orvello/session/LevelMeter.h"
#include "orvello/session/Session.h"
#include "orvello/session/SessionSink.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello2wav/MusicalTime.h"
#include "orvello2wav/TrackList.h"
#include "orvello2wav/WavRecorder.h"

namespace {

// The WAV file of the last render, made by the program's recorder, and the
// program's peak line for it.
std::vector<std::uint8_t> wav;
std::string level;
// The files include lines may name (the page's examples and the files
// opened in it), by name.
std::map<std::string, std::string> pageFiles;

// Include lines read the page's files: by the name as written, else by its
// last part (a file opened in the page has no folder).
orvello::MMLIncludes pageIncludes() {
  orvello::MMLIncludes includes;
  includes.read = [](const std::string& path, const std::string&) {
    orvello::MMLIncludedFile f;
    f.lookedFor = {path};
    auto it = pageFiles.find(path);
    if (it == pageFiles.end()) it = pageFiles.find(path.substr(path.rfind('/') + 1));
    if (it == pageFiles.end()) return f;
    f.outcome = orvello::MMLIncludedFile::Outcome::Read;
    f.name = it->first;
    f.identity = it->first;
    f.text = it->second;
    return f;
  };
  return includes;
}

// A file in memory: writes go to the position, which Seek moves (the
// recorder patches the sizes at the end as in a file on disk).
orvello::WavWriter memoryFile() {
  auto at = std::make_shared<std::size_t>(0);
  orvello::WavWriter w;
  w.Write = [at](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (wav.size() < *at + size) wav.resize(*at + size);
    std::copy(bytes, bytes + size, wav.begin() + static_cast<std::ptrdiff_t>(*at));
    *at += size;
    return std::string();
  };
  w.Seek = [at](std::int64_t offset) {
    *at = static_cast<std::size_t>(offset);
    return std::string();
  };
  w.Stored = [] { return static_cast<std::int64_t>(wav.size()); };
  w.Truncate = [](std::int64_t length) {
    wav.resize(static_cast<std::size_t>(length));
    return std::string();
  };
  w.Close = [] { return std::string(); };
  return w;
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

// The compiled notes as "notes":[[track, start, end, note, line, column,
// endLine, endColumn], ...], times in seconds, places from 1 (the end is the
// character after the note's text; 0 for a note written in an included
// file, which the editor does not show).
void appendNotes(std::string& out, const orvello::Piece& piece) {
  out += ",\"notes\":[";
  char buf[160];
  bool first = true;
  for (const auto& track : piece.notes) {
    for (const orvello::NoteSpan& n : track) {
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

// Each music track's first sound, "sounds":[[form, variant], ...]: the form
// in force at its first note (the last selected before it, or a voice's
// first form).
void appendSounds(std::string& out, const orvello::Piece& piece) {
  out += ",\"sounds\":[";
  const auto& tracks = piece.tracks;
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    std::int64_t form = orvello::MOscillator::kFirstForm;
    std::int64_t variant = 0;
    for (const orvello::MEvent& e : tracks[t]->events) {
      if (e.Status() == orvello::MEventStatus::NoteOn) break;
      if (e.Status() == orvello::MEventStatus::Form) {
        form = orvello::MOscillator::Selected(e.Form());
        variant = e.SubForm();
      }
    }
    out += (t > 1 ? ",[" : "[") + std::to_string(form) + ',' + std::to_string(variant) + ']';
  }
  out += ']';
}

// The start of every bar (a whole note) within the playing time,
// "bars":[ms, ...], under the piece's tempo changes; at most kMaxBars.
void appendBars(std::string& out, const orvello::Piece& piece) {
  constexpr std::int64_t kMaxBars = 20000;
  const orvello::MMLTempoMap tempos(piece.tracks[0].get());
  const auto total = static_cast<double>(piece.totalMSec);
  out += ",\"bars\":[";
  char buf[32];
  for (std::int64_t bar = 0; bar < kMaxBars; ++bar) {
    const double ms = tempos.MSecAt(bar * orvello::MUnits::kTicksPerWhole);
    if (ms > total) break;
    std::snprintf(buf, sizeof buf, "%s%.1f", bar > 0 ? "," : "", ms);
    out += buf;
  }
  out += ']';
}

// Playing time, track count, tags, warnings, notes, first sounds and bars of
// the compiled piece as one JSON object. Each warning has its place (line and
// column from 1, 0 where none is known; in "file" when that is an included
// file, with the include lines that took it in, innermost first, in
// "includedFrom" as [file, line, column]) and its English and Japanese texts.
std::string describe(const orvello::Piece& piece) {
  std::string out = "{\"totalMs\":" + std::to_string(piece.totalMSec) +
                    ",\"tracks\":" + std::to_string(piece.MusicTracks()) + ",\"title\":";
  appendJsonString(out, piece.title);
  out += ",\"artist\":";
  appendJsonString(out, piece.artist);
  out += ",\"comment\":";
  appendJsonString(out, piece.comment);
  out += ",\"warnings\":[";
  bool first = true;
  for (const orvello::MWarning::Record& r : piece.warnings) {
    if (!first) out += ',';
    first = false;
    out += "{\"index\":" + std::to_string(r.index) + ",\"line\":" + std::to_string(r.line) + ",\"column\":" + std::to_string(r.column) +
           ",\"endLine\":" + std::to_string(r.endLine) + ",\"endColumn\":" + std::to_string(r.endColumn) +
           ",\"track\":" + std::to_string(r.track) + ",\"text\":";
    appendJsonString(out, orvello::MWarning::Text(r, orvello::MWarning::Lang::English));
    out += ",\"ja\":";
    appendJsonString(out, orvello::MWarning::Text(r, orvello::MWarning::Lang::Japanese));
    out += ",\"macro\":";
    appendJsonString(out, r.macro);
    out += ",\"callLine\":" + std::to_string(r.callLine) +
           ",\"callColumn\":" + std::to_string(r.callColumn) + ",\"outerCalls\":[";
    for (std::size_t i = 0; i < r.outerCalls.size(); ++i) {
      out += i > 0 ? ",[" : "[";
      appendJsonString(out, r.outerCalls[i].macro);
      out += ',' + std::to_string(r.outerCalls[i].line) + ',' + std::to_string(r.outerCalls[i].column) + ',';
      appendJsonString(out, r.outerCalls[i].file);
      out += ']';
    }
    out += "],\"callFile\":";
    appendJsonString(out, r.callFile);
    out += ",\"file\":";
    appendJsonString(out, r.file);
    out += ",\"includedFrom\":[";
    for (std::size_t i = 0; i < r.includedFrom.size(); ++i) {
      out += i > 0 ? ",[" : "[";
      appendJsonString(out, r.includedFrom[i].file);
      out += ',' + std::to_string(r.includedFrom[i].line) + ',' +
             std::to_string(r.includedFrom[i].column) + ']';
    }
    out += "]}";
  }
  out += "],\"warningsNotStored\":" + std::to_string(piece.warningsNotStored);
  appendNotes(out, piece);
  appendSounds(out, piece);
  appendBars(out, piece);
  out += '}';
  return out;
}

// Hands the page the description (samples 0) or the newest chunk.
EM_JS(void, orvello_progress, (const char* description, const std::int16_t* samples, int frames), {
  Module.onProgress(description ? UTF8ToString(description) : null, samples, frames);
});

// Hands every block to the page as it is made.
class PageSink : public orvello::SessionSink {
 public:
  bool Block(const orvello::PcmBlock& block) override {
    orvello_progress(nullptr, block.samples, static_cast<int>(block.frames));
    return true;
  }
};

}  // namespace

extern "C" {

// Renders text (UTF-8) as the program does, up to maxFrames (below 0: the
// whole piece; 0 only compiles), with the mix of the solo and mute track
// lists ("1,3-4", as the program's options take them; empty: none). The page
// gets the description once the text is compiled, then every chunk as it is
// rendered. Returns the frames, or -1 when a track list is malformed.
EMSCRIPTEN_KEEPALIVE double orvello_render(const char* text, double maxFrames, const char* solo,
                                           const char* mute) {
  orvello::SessionOptions options;
  if (maxFrames >= 0) options.maxFrames = static_cast<std::int64_t>(maxFrames);
  std::string error;
  for (auto [list, into] : {std::pair{solo, &options.solo}, std::pair{mute, &options.mute}}) {
    if (*list == '\0') continue;
    const auto tracks = orvello::TrackList::Parse(list, error);
    if (!tracks) return -1;
    *into = tracks->numbers;
  }
  options.recordNotes = true;
  options.includes = pageIncludes();
  orvello::Session session(options);
  session.Compile(text);
  orvello_progress(describe(session.Compiled()).c_str(), nullptr, 0);

  wav.clear();
  orvello::WavRecorder recorder;
  recorder.Open(memoryFile());
  recorder.BeginRecord();
  PageSink page;
  orvello::LevelMeter meter;
  orvello::FanOutSink sinks;
  sinks.Add(page);
  sinks.Add(recorder);
  sinks.Add(meter);
  const auto frames = session.Render(sinks).frames;
  const orvello::MMLTempoMap tempo(session.Compiled().tracks[0].get());
  level = meter.Summary([&tempo](std::int64_t frame) { return orvello::MusicalTime::At(frame, tempo); });
  return static_cast<double>(frames);
}

// The page's files that include lines may name: cleared, then added one by one.
EMSCRIPTEN_KEEPALIVE void orvello_clear_files() { pageFiles.clear(); }
EMSCRIPTEN_KEEPALIVE void orvello_add_file(const char* name, const char* text) {
  pageFiles[name] = text;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* orvello_wav() { return wav.data(); }
// The peak line of the last render ("peak -8.5 dBFS left, ...").
EMSCRIPTEN_KEEPALIVE const char* orvello_level() { return level.c_str(); }
EMSCRIPTEN_KEEPALIVE double orvello_wav_size() { return static_cast<double>(wav.size()); }

}  // extern "C"

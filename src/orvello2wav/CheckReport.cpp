// The console's and the JSON form of what --check found in an input.
#include "orvello2wav/CheckReport.h"

#include <nlohmann/json.hpp>

#include "orvello/mml/MMLTempoMap.h"
#include "orvello/session/MusicalTime.h"
#include "orvello/session/TimePosition.h"

namespace orvello {

namespace {

// Bytes that are not UTF-8 (a quoted detail of a Latin-1 file) are replaced
// rather than refused: the JSON stays one valid document.
std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A warning's place names its file: the input's name, or the included
// file's as the include line wrote it.
nlohmann::json warningJson(const std::string& name, const MWarning::Record& r) {
  const auto file = [&name](const std::string& f) { return f.empty() ? name : f; };
  nlohmann::json calls = nlohmann::json::array();
  for (const MWarning::Call& c : MWarning::Calls(r)) {
    calls.push_back({{"macro", c.macro}, {"file", file(c.file)}, {"line", c.line}, {"column", c.column}});
  }
  nlohmann::json included = nlohmann::json::array();
  for (const MWarning::Site& s : r.includedFrom) {
    included.push_back({{"file", file(s.file)}, {"line", s.line}, {"column", s.column}});
  }
  return {{"file", file(r.file)},
          {"line", r.line},
          {"column", r.column},
          {"endLine", r.endLine},
          {"endColumn", r.endColumn},
          {"code", r.index},
          {"severity", "warning"},
          {"message",
           {{"en", MWarning::Text(r, MWarning::Lang::English)},
            {"ja", MWarning::Text(r, MWarning::Lang::Japanese)}}},
          {"track", r.track >= 0 ? nlohmann::json(r.track) : nlohmann::json()},
          {"calls", calls},
          {"includedFrom", included}};
}

}  // namespace

CheckReport::CheckReport(std::string n, const Piece& p) : name(std::move(n)), piece(p) {
  const MMLTempoMap tempo(piece.tracks[0].get());
  for (std::int64_t t = 1; t <= piece.MusicTracks(); ++t) {
    const std::int64_t ticks = piece.writtenTicks[static_cast<std::size_t>(t)];
    const double msec = tempo.MSecAt(ticks);
    tracks.push_back(TrackLength{t, ticks, MusicalTime::Length(ticks), msec,
                                 TimePosition::Format(TimePosition::FrameAt(msec))});
  }
}

std::string CheckReport::TrackLine(const TrackLength& t) const {
  return name + ": track " + std::to_string(t.track) + ": " + std::to_string(t.ticks) +
         " ticks = " + t.musical + ", " + t.time;
}

std::string CheckReport::Json() const {
  nlohmann::json warnings = nlohmann::json::array();
  for (const MWarning::Record& r : piece.warnings) warnings.push_back(warningJson(name, r));
  nlohmann::json lengths = nlohmann::json::array();
  for (const TrackLength& t : tracks) {
    lengths.push_back({{"track", t.track},
                       {"ticks", t.ticks},
                       {"length", t.musical},
                       {"msec", t.msec},
                       {"time", t.time}});
  }
  return dump({{"file", name},
               {"warnings", warnings},
               {"warningsNotStored", piece.warningsNotStored},
               {"tracks", lengths}});
}

std::string CheckReport::UnreadJson(const std::string& name, const std::string& why) {
  return dump({{"file", name}, {"error", why}});
}

}  // namespace orvello

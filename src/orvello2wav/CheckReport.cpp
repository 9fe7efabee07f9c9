// The console's and the JSON form of what --check found in an input.
#include "orvello2wav/CheckReport.h"

#include <nlohmann/json.hpp>

#include "orvello/mml/MMLTempoMap.h"
#include "orvello/session/MusicalTime.h"
#include "orvello/session/TimePosition.h"
#include "orvello/session/WarningJson.h"

namespace orvello {

// Works out each music track's length once, in the constructor, and then words the results as
// console lines or JSON. Track 0 supplies the tempo map and gets no length of its own. The piece
// is kept by reference and Json reads its warnings later, so it must outlive the report.
CheckReport::CheckReport(std::string n, const Piece& p) : name(std::move(n)), piece(p) {
  const MMLTempoMap tempo(piece.tracks[0].get());
  for (std::int64_t t = 1; t <= piece.MusicTracks(); ++t) {
    // t is the index as it stands, so writtenTicks must hold an entry for track 0 before the music
    // tracks.
    const std::int64_t ticks = piece.writtenTicks[static_cast<std::size_t>(t)];
    const double msec = tempo.MSecAt(ticks);
    // The time text goes through a whole frame, while msec keeps the unrounded value for tools.
    tracks.push_back(TrackLength{t, ticks, MusicalTime::Length(ticks), msec,
                                 TimePosition::Format(TimePosition::FrameAt(msec))});
  }
}

std::string CheckReport::TrackLine(const TrackLength& t) const {
  return name + ": track " + std::to_string(t.track) + ": " + std::to_string(t.ticks) +
         " ticks = " + t.musical + ", " + t.time;
}

std::string CheckReport::Json() const {
  nlohmann::json lengths = nlohmann::json::array();
  for (const TrackLength& t : tracks) {
    lengths.push_back({{"track", t.track},
                       {"ticks", t.ticks},
                       {"length", t.musical},
                       {"msec", t.msec},
                       {"time", t.time}});
  }
  // Names and warnings may hold bytes that are not UTF-8; Text still gives a valid document.
  return WarningJson::Text({{"file", name},
                           {"warnings", WarningJson::List(piece.warnings, name)},
                           {"warningsNotStored", piece.warningsNotStored},
                           {"tracks", lengths}});
}

std::string CheckReport::UnreadJson(const std::string& name, const std::string& why) {
  return WarningJson::Text({{"file", name}, {"error", why}});
}

}  // namespace orvello

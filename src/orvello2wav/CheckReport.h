// What --check tells of a compiled input, as the console's lines or as JSON for tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"
#include "orvello/piece/Piece.h"

namespace orvello {

// One description of a checked input, from which both outputs are made: the
// warning lines and track lines of the console, and the JSON object of
// --check --json.
class CheckReport {
 public:
  // A music track's length as written: ticks, whole notes and beats, and
  // the time of its end under the piece's tempo changes.
  struct TrackLength {
    std::int64_t track = 0;
    std::int64_t ticks = 0;
    std::string musical;  // "1 whole note 3 beats"
    double msec = 0;
    std::string time;     // "0:05.000"
  };

  CheckReport(std::string name, const Piece& piece);

  const std::string& Name() const { return name; }
  const std::vector<TrackLength>& Tracks() const { return tracks; }
  // "song.orv: track 2: 672 ticks = 1 whole note 3 beats, 0:05.000".
  std::string TrackLine(const TrackLength& t) const;
  // The input as one JSON object (UTF-8, on one line): its name, every
  // stored warning (file, place, end, code, severity, message in English
  // and Japanese, the macro calls innermost first, the include lines that
  // took its file in), how many more were found, and each track's length.
  std::string Json() const;
  // A JSON object for an input that could not be read: its name and why.
  static std::string UnreadJson(const std::string& name, const std::string& why);

 private:
  std::string name;
  const Piece& piece;
  std::vector<TrackLength> tracks;
};

}  // namespace orvello

// Solo and mute as the set of music tracks a mix holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvello {

class TrackMix {
 public:
  // Entry i for track i (entry 0, the conductor, false): a track is mixed
  // when solo is empty or names it, and mute does not name it.
  static std::vector<bool> Mixed(std::int64_t musicTracks, const std::vector<int>& solo,
                                 const std::vector<int>& mute);
  // What is wrong with the first of numbers that names no music track
  // (below 1 or past the last): "track 4 is past the last track (the piece
  // has 3)"; nothing when all name one. Every front end refuses a list with
  // this message, after the list's name.
  static std::optional<std::string> Stray(std::int64_t musicTracks,
                                          const std::vector<int>& numbers);
};

}  // namespace orvello

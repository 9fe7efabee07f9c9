// Ticks as a composer counts them: whole notes, which are bars here, and beats.
#pragma once

#include <cstdint>
#include <string>

#include "orvello/mml/MMLTempoMap.h"

namespace orvello {

// A whole note is a bar and a quarter note a beat (96 ticks); what the
// console shows of lengths and places in the music.
class MusicalTime {
 public:
  // "4 whole notes", "3 whole notes 3 beats", "1 beat 12 ticks", "0 whole
  // notes".
  static std::string Length(std::int64_t ticks);
  // "bar 5 beat 3": where tick falls, both counted from 1.
  static std::string Place(std::int64_t tick);
  // The tick sounding at a frame of the piece.
  static std::int64_t TickAt(std::int64_t frame, const MMLTempoMap& tempo);
  // "0:12.480 (bar 7 beat 1)": the time of a frame of the piece and the bar
  // and beat sounding there.
  static std::string At(std::int64_t frame, const MMLTempoMap& tempo);
};

}  // namespace orvello

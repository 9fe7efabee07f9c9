// Whole notes, beats and ticks in words.
#include "orvello/session/MusicalTime.h"

#include <algorithm>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/session/TimePosition.h"

namespace orvello {

namespace {

std::string counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string MusicalTime::Length(std::int64_t ticks) {
  // Negative lengths count as zero. Without this, -1 would leave a rest of -1, which passes none
  // of the tests below, and the text would come out empty.
  ticks = std::max<std::int64_t>(ticks, 0);
  const std::int64_t wholes = ticks / MUnits::kTicksPerWhole;
  const std::int64_t beats = ticks % MUnits::kTicksPerWhole / MUnits::kTicksPerQuarter;
  const std::int64_t rest = ticks % MUnits::kTicksPerQuarter;
  std::string out;
  const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  // Zero parts are left out, except that a length of zero gives "0 whole notes", so the text is
  // never empty.
  if (wholes > 0 || (beats == 0 && rest == 0)) add(counted(wholes, "whole note", "whole notes"));
  if (beats > 0) add(counted(beats, "beat", "beats"));
  if (rest > 0) add(counted(rest, "tick", "ticks"));
  return out;
}

std::string MusicalTime::Place(std::int64_t tick) {
  tick = std::max<std::int64_t>(tick, 0);
  // Bars and beats count from 1, so tick 0 is "bar 1 beat 1". A bar is one whole note here,
  // whatever the piece's meter, and ticks past the beat are dropped.
  return "bar " + std::to_string(tick / MUnits::kTicksPerWhole + 1) + " beat " +
         std::to_string(tick % MUnits::kTicksPerWhole / MUnits::kTicksPerQuarter + 1);
}

std::int64_t MusicalTime::TickAt(std::int64_t frame, const MMLTempoMap& tempo) {
  return tempo.TickAt(static_cast<double>(TimePosition::MSecOf(frame)));
}

std::string MusicalTime::At(std::int64_t frame, const MMLTempoMap& tempo) {
  return TimePosition::Format(frame) + " (" + Place(TickAt(frame, tempo)) + ")";
}

}  // namespace orvello

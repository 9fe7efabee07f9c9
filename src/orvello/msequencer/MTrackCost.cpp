// The work of a track's notes, from its events: sounding voices over ticks, FM voices weighed more.
#include "orvello/msequencer/MTrackCost.h"

#include <algorithm>
#include <cstdint>

#include "orvello/mevent/MEvent.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

// Walks the events once, carrying the number of sounding voices and the weight of the current
// form. Each event's delta is charged before its status is applied, so it counts for the voices
// already sounding: a note on, then a note off with delta 96, gives 96, or 768 under kOPM.
double MTrackCost::VoiceTicks(const MTrack& track) {
  double work = 0.0;
  std::int64_t sounding = 0;
  double weight = 1.0;
  for (const MEvent& e : track.events) {
    work += static_cast<double>(sounding) * weight * static_cast<double>(std::max<std::int64_t>(e.Delta(), 0));
    switch (e.Status()) {
      case MEventStatus::NoteOn:
        ++sounding;
        break;
      case MEventStatus::NoteOff:
        // A note off without a note on must not make the count negative, or later deltas would
        // subtract work.
        sounding = std::max<std::int64_t>(sounding - 1, 0);
        break;
      case MEventStatus::Form:
        weight = MOscillator::Selected(e.Form()) == MOscillator::kOPM ? kFmWeight : 1.0;
        break;
      default:
        break;
    }
  }
  return work;
}

double MTrackCost::Ticks(const MTrack& track) {
  double ticks = 0.0;
  for (const MEvent& e : track.events) ticks += static_cast<double>(std::max<std::int64_t>(e.Delta(), 0));
  return ticks;
}

}  // namespace orvello

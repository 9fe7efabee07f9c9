// The event's conversions that are not inline (the tempo) and a fresh event.
#include "orvello/mevent/MEvent.h"

#include <cmath>
#include <limits>

#include "orvello/mnumeric/MNumeric.h"

namespace orvello {

void MEvent::SetTempo(double tempo) {
  Set(MEventStatus::Tempo, MNumeric::TruncSat(tempo * kTempoScale));
}

MEvent NewMEvent(std::int64_t delta, std::uint64_t tick) {
  MEvent e;
  e.delta = delta;
  e.tick = tick;
  return e;
}

}  // namespace orvello

#include "orvello/mevent/MEvent.h"

#include <cmath>
#include <limits>

namespace orvello {

namespace {
// 2^63 as a double: the first real beyond the signed 64-bit range.
constexpr double kTwoPow63 = 9223372036854775808.0;
// Tempos are kept in hundredths of a beat per minute.
constexpr double kTempoScale = 100.0;
}  // namespace

std::int64_t MEvent::Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (v < -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

void MEvent::SetTempo(double tempo) { set(StatusTempo, Trunc(tempo * kTempoScale), 0); }

MEvent NewMEvent(std::int64_t delta, std::uint64_t tick) {
  MEvent e;
  e.delta = delta;
  e.tick = tick;
  return e;
}

}  // namespace orvello

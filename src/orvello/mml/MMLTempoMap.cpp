// The stretches of constant tempo of a conductor track.
#include "orvello/mml/MMLTempoMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvello/mevent/MEvent.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {

constexpr double kMsPerMinute = 60000.0;

// At 120 beats a minute a quarter lasts 60000 / 120 = 500 ms, shared out among its ticks. The bpm
// must be above 0.
double msecPerTick(double bpm) {
  return kMsPerMinute / (bpm * static_cast<double>(MUnits::kTicksPerQuarter));
}

}  // namespace

// The stretch at tick 0 and 0 ms is never removed, so both lookups find one at or before their
// argument and can step back from upper_bound.
MMLTempoMap::MMLTempoMap() : stretches{{0, 0.0, msecPerTick(MTrack::kDefaultTempo)}} {}

MMLTempoMap::MMLTempoMap(const MTrack* conductor) : MMLTempoMap() {
  if (conductor == nullptr) return;
  std::uint64_t tick = 0;
  for (const MEvent& e : conductor->events) {
    tick += static_cast<std::uint64_t>(e.delta);
    // The delta is added before this test because skipped events still move time on. A tempo of 0
    // or less would break the division in msecPerTick.
    if (e.Status() != MEventStatus::Tempo || e.Tempo() <= 0) continue;
    const Stretch& last = stretches.back();
    // The new stretch starts at the time the previous one reaches at this tick. Two changes on one
    // tick leave a stretch of no length, and the lookups land on the later one.
    stretches.push_back({tick, last.msec + static_cast<double>(tick - last.tick) * last.msecPerTick,
                      msecPerTick(e.Tempo())});
  }
}

double MMLTempoMap::MSecAt(std::int64_t tick) const {
  const auto t = static_cast<std::uint64_t>(std::max<std::int64_t>(tick, 0));
  auto it = std::upper_bound(stretches.begin(), stretches.end(), t,
                             [](std::uint64_t v, const Stretch& p) { return v < p.tick; });
  const Stretch& p = *(it - 1);
  return p.msec + static_cast<double>(t - p.tick) * p.msecPerTick;
}

std::int64_t MMLTempoMap::TickAt(double msec) const {
  // Written this way round, the test also sends NaN to 0.
  if (!(msec > 0)) return 0;
  auto it = std::upper_bound(stretches.begin(), stretches.end(), msec,
                             [](double v, const Stretch& p) { return v < p.msec; });
  const Stretch& p = *(it - 1);
  const double ticks = std::floor((msec - p.msec) / p.msecPerTick);
  return MNumeric::SatAdd(static_cast<std::int64_t>(std::min<std::uint64_t>(
                              p.tick, std::numeric_limits<std::int64_t>::max())),
                          MNumeric::TruncSat(ticks));
}

}  // namespace orvello

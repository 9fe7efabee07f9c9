// The tempo changes a piece's loop repeats.
#include "orvello/mtrack/MLoopPlan.h"

#include "orvello/mevent/MEvent.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

MLoopPlan MLoopPlan::Of(const MTrack& conductor, std::int64_t start, std::int64_t length) {
  MLoopPlan plan;
  plan.start = start;
  plan.length = length;
  plan.tempoAtStart = MTrack::kDefaultTempo;
  const auto end = static_cast<std::uint64_t>(start + length);
  std::uint64_t tick = 0;
  for (const MEvent& e : conductor.events) {
    tick += static_cast<std::uint64_t>(e.delta);
    if (e.status != MEventStatus::Tempo) continue;
    // A change exactly at the end is left out: with start 480 and length 1920, one at tick 2400 is
    // dropped.
    if (tick >= end) break;
    plan.changes.push_back({static_cast<std::int64_t>(tick), e.Tempo()});
    // A change on the start tick itself counts as in force there. With changes at 0, 480 and 960
    // and start 480, firstInLoop ends as 2.
    if (tick <= static_cast<std::uint64_t>(start)) {
      plan.tempoAtStart = e.Tempo();
      plan.firstInLoop = plan.changes.size();
    }
  }
  return plan;
}

}  // namespace orvello

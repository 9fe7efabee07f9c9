// Deterministic virtual time.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/mtime/MTime.h"

namespace orvello {

// Deterministic virtual time: timers wait in a queue until the clock is
// advanced, and then run on the advancing thread in order of due time (ties
// in the order they were started). Nothing happens on its own.
class MVirtualTime {
 public:
  MVirtualTime();

  // A facility bound to this clock (copies share it; it keeps the clock
  // alive).
  MTime Facility() const;

  // Moves the clock ms forward, running every callback that falls due on the
  // way, including those that the callbacks themselves start.
  void Advance(std::int64_t ms);
  // Moves the clock without running anything, as code that takes that long
  // would (for a callback that spends time).
  void Spend(std::int64_t ms);
  // Runs the callbacks that are due now.
  void RunDue() { Advance(0); }
  std::int64_t Now() const;
  std::int64_t Pending() const;
  // Timers started with delay delayMs run lagMs later than asked, as if their
  // thread were slow to be scheduled.
  void SetLag(std::int64_t delayMs, std::int64_t lagMs);

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace orvello

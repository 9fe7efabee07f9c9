// The timing the sequencer and the front end need, as function objects.
#pragma once

#include <cstdint>
#include <functional>

namespace orvello {

// The timing the sequencer and the front end need: one-shot timers, sleeping
// and a millisecond clock, held as function objects so that tests (and the
// --fast mode) can swap real time for virtual time. Copies share the same
// underlying clock and timer queue.
class MTime {
 public:
  using Callback = std::function<void()>;

  // Calls callback once, delayMs milliseconds from now. With real time it
  // runs on the facility's timer thread; with virtual time on the thread that
  // advances the clock.
  std::function<void(std::int64_t delayMs, Callback callback)> After;
  // Sleeps the calling thread (virtual time: advances the clock instead,
  // running the callbacks that fall due meanwhile).
  std::function<void(std::int64_t ms)> Sleep;
  // Milliseconds of a monotonic clock.
  std::function<std::int64_t()> NowMSec;
  // Set for virtual time: its clock stands still while code runs, so work
  // handed to other threads may finish whenever its result is first needed.
  bool isVirtual = false;
};

// Threads and the steady clock. The timer thread is started by the first
// timer and stopped (pending callbacks dropped) when the last copy goes.
MTime NewRealMTime();

}  // namespace orvello

// Deterministic virtual time.
#include "orvello/mtime/MVirtualTime.h"

#include <map>
#include <mutex>
#include <utility>

#include "orvello/mtime/MTimerQueue.h"

namespace orvello {

// Keeps a clock that moves only when told to and a queue of callbacks keyed by due time, both
// under one mutex. After files a callback; Advance steps the clock through the due times, running
// each callback unlocked so that it can call back in. Facility closures and MVirtualTime share one
// State.
struct MVirtualTime::State {
  std::int64_t LagFor(std::int64_t delayMs) const {
    auto found = lags.find(delayMs);
    return found == lags.end() ? 0 : found->second;
  }

  void After(std::int64_t delayMs, MTime::Callback callback) {
    std::lock_guard<std::mutex> guard(mutex);
    const std::int64_t delay = delayMs < 0 ? 0 : delayMs;
    // With now 100, delay 50 and lag 5 the key is 155. The sequence number keeps equal times
    // apart, as emplace would drop a duplicate key.
    pending.emplace(std::make_pair(now + delay + LagFor(delay), sequence++),
                    std::move(callback));
  }

  void Advance(std::int64_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    const std::int64_t target = now + (ms < 0 ? 0 : ms);
    while (!pending.empty() && pending.begin()->first.first <= target) {
      const std::int64_t due = pending.begin()->first.first;
      // An earlier callback may have called Spend past this due time; the clock must not step
      // back.
      if (due > now) now = due;
      MRunFirstUnlocked(lock, pending);
    }
    if (target > now) now = target;
  }

  mutable std::mutex mutex;
  std::int64_t now = 0;
  std::uint64_t sequence = 0;
  MTimerQueue<std::int64_t> pending;
  std::map<std::int64_t, std::int64_t> lags;
};

MVirtualTime::MVirtualTime() : state(std::make_shared<State>()) {}

MTime MVirtualTime::Facility() const {
  MTime time;
  auto s = state;
  time.After = [s](std::int64_t delayMs, MTime::Callback callback) {
    s->After(delayMs, std::move(callback));
  };
  // A sleeper runs the callbacks that fall due meanwhile, on its own thread.
  time.Sleep = [s](std::int64_t ms) { s->Advance(ms); };
  time.NowMSec = [s] {
    std::lock_guard<std::mutex> guard(s->mutex);
    return s->now;
  };
  time.isVirtual = true;
  return time;
}

void MVirtualTime::Advance(std::int64_t ms) { state->Advance(ms); }

void MVirtualTime::Spend(std::int64_t ms) {
  std::lock_guard<std::mutex> guard(state->mutex);
  if (ms > 0) state->now += ms;
}

std::int64_t MVirtualTime::Now() const {
  std::lock_guard<std::mutex> guard(state->mutex);
  return state->now;
}

std::int64_t MVirtualTime::Pending() const {
  std::lock_guard<std::mutex> guard(state->mutex);
  return static_cast<std::int64_t>(state->pending.size());
}

void MVirtualTime::SetLag(std::int64_t delayMs, std::int64_t lagMs) {
  std::lock_guard<std::mutex> guard(state->mutex);
  // Read when a timer starts, so timers already queued keep their due time.
  state->lags[delayMs] = lagMs;
}

}  // namespace orvello

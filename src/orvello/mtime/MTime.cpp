// Real time: the timer thread, sleeping and the steady clock.
#include "orvello/mtime/MTime.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "orvello/mtime/MTimerQueue.h"

namespace orvello {

namespace {

using Clock = std::chrono::steady_clock;
using Queue = MTimerQueue<Clock::time_point>;

// What the timer thread works on. The thread holds it itself, so that it
// outlives the queue when the last copy of the facility goes on the timer
// thread (inside a callback, or as a callback is destroyed).
struct TimerState {
  // Serves the callbacks in order of due time, then of starting, until
  // stopping. Nothing that points into pending is kept across an unlock or a
  // wait: the queue's owner may clear it meanwhile.
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      if (pending.empty()) {
        wake.wait(lock);
        continue;
      }
      const Clock::time_point due = pending.begin()->first.first;
      if (due > Clock::now()) {
        wake.wait_until(lock, due);
        continue;
      }
      MRunFirstUnlocked(lock, pending);
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  Queue pending;
  std::uint64_t sequence = 0;
  bool stopping = false;
};

// One timer thread serving a queue of callbacks, started by the first timer
// and stopped when the queue goes.
class RealTimerQueue {
 public:
  ~RealTimerQueue() {
    Queue dropped;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->stopping = true;
      dropped.swap(state->pending);
    }
    state->wake.notify_all();
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id()) {
        // The last copy went away on the timer thread: it ends by itself,
        // on the state it holds.
        worker.detach();
      } else {
        worker.join();
      }
    }
    // The dropped callbacks are destroyed here, outside the lock.
  }

  void After(std::int64_t delayMs, MTime::Callback callback) {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (state->stopping) return;
    const auto due = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
    state->pending.emplace(std::make_pair(due, state->sequence++), std::move(callback));
    if (!worker.joinable()) worker = std::thread([s = state] { s->Run(); });
    state->wake.notify_all();
  }

 private:
  std::shared_ptr<TimerState> state = std::make_shared<TimerState>();
  std::thread worker;
};

}  // namespace

MTime NewRealMTime() {
  auto queue = std::make_shared<RealTimerQueue>();
  MTime time;
  time.After = [queue](std::int64_t delayMs, MTime::Callback callback) {
    queue->After(delayMs, std::move(callback));
  };
  time.Sleep = [](std::int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  time.NowMSec = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now().time_since_epoch())
                                         .count());
  };
  return time;
}

}  // namespace orvello

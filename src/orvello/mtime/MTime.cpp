#include "orvello/mtime/MTime.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace orvello {

namespace {

using Clock = std::chrono::steady_clock;

// One timer thread serving a queue of callbacks ordered by due time, then by
// the order they were started.
class RealTimerQueue {
 public:
  ~RealTimerQueue() {
    {
      std::lock_guard<std::mutex> guard(mutex);
      stopping = true;
      pending.clear();
    }
    wake.notify_all();
    if (worker.joinable()) {
      if (worker.get_id() == std::this_thread::get_id()) {
        // The last copy went away inside a callback: the thread ends by itself.
        worker.detach();
      } else {
        worker.join();
      }
    }
  }

  void After(std::int64_t delayMs, MTime::Callback callback) {
    std::lock_guard<std::mutex> guard(mutex);
    if (stopping) return;
    const auto due = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
    pending.emplace(std::make_pair(due, sequence++), std::move(callback));
    if (!worker.joinable()) worker = std::thread([this] { Run(); });
    wake.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      if (pending.empty()) {
        wake.wait(lock);
        continue;
      }
      auto first = pending.begin();
      if (first->first.first > Clock::now()) {
        wake.wait_until(lock, first->first.first);
        continue;
      }
      MTime::Callback callback = std::move(first->second);
      pending.erase(first);
      lock.unlock();
      callback();
      lock.lock();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::map<std::pair<Clock::time_point, std::uint64_t>, MTime::Callback> pending;
  std::uint64_t sequence = 0;
  bool stopping = false;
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

// The worker threads that render a buffer's tracks side by side.
#include "orvello/msequencer/MTaskPool.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvello {

namespace {
// How long a thread out of work looks for more before it sleeps: waking a
// sleeping thread can take longer than a task here waits for the ones it
// follows.
constexpr std::chrono::microseconds kSpin{100};
}  // namespace

std::int64_t MTaskPool::AvailableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max<std::int64_t>(1, CPU_COUNT(&set));
  }
#endif
  return std::max<std::int64_t>(1, std::thread::hardware_concurrency());
}

MTaskPool::MTaskPool(std::int64_t threads) {
  const std::int64_t n = std::max<std::int64_t>(threads, 1);
  workers.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) workers.emplace_back([this] { work(); });
}

MTaskPool::~MTaskPool() {
  Cancel();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ending = true;
  }
  ready.notify_all();
  for (auto& w : workers) w.join();
}

void MTaskPool::Start(std::vector<Task> graph) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    tasks = std::move(graph);
    waitingFor.assign(tasks.size(), 0);
    dependents.assign(tasks.size(), {});
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      waitingFor[i] = tasks[i].after.size();
      for (std::size_t j : tasks[i].after) dependents[j].push_back(i);
      if (waitingFor[i] == 0) runnable.push(i);
    }
    queued.store(runnable.size(), std::memory_order_relaxed);
    done = 0;
    skip = false;
    error = nullptr;
  }
  ready.notify_all();
}

bool MTaskPool::Done() {
  std::lock_guard<std::mutex> lock(mutex);
  return done == tasks.size();
}

bool MTaskPool::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  return finished.wait_for(lock, timeout, [this] { return done == tasks.size(); });
}

void MTaskPool::Cancel() {
  std::unique_lock<std::mutex> lock(mutex);
  skip = true;
  finished.wait(lock, [this] { return done == tasks.size(); });
}

void MTaskPool::Rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    e = std::exchange(error, nullptr);
  }
  if (e) std::rethrow_exception(e);
}

void MTaskPool::work() {
  std::unique_lock<std::mutex> lock(mutex);
  std::size_t next = tasks.size();
  for (;;) {
    std::size_t i = next;
    if (i >= tasks.size()) {
      if (runnable.empty() && !ending) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kSpin;
        while (queued.load(std::memory_order_relaxed) == 0 &&
               std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        }
        lock.lock();
      }
      ready.wait(lock, [this] { return ending || !runnable.empty(); });
      if (runnable.empty()) return;  // ending
      i = runnable.top();
      runnable.pop();
      queued.store(runnable.size(), std::memory_order_relaxed);
    }
    if (!skip) {
      lock.unlock();
      try {
        tasks[i].run();
      } catch (...) {
        lock.lock();
        if (!error) error = std::current_exception();
        skip = true;
        lock.unlock();
      }
      lock.lock();
    }
    next = finish(i);
  }
}

std::size_t MTaskPool::finish(std::size_t i) {
  std::size_t stay = tasks.size();
  std::size_t woken = 0;
  for (std::size_t d : dependents[i]) {
    if (--waitingFor[d] != 0) continue;
    if (stay == tasks.size() && tasks[d].stay && tasks[d].after.front() == i) {
      stay = d;
    } else {
      runnable.push(d);
      ++woken;
    }
  }
  // One thread for each task that may start: a sleeper more would only
  // find the queue empty.
  queued.store(runnable.size(), std::memory_order_relaxed);
  for (std::size_t k = 0; k < woken; ++k) ready.notify_one();
  if (++done == tasks.size()) finished.notify_all();
  return stay;
}

}  // namespace orvello

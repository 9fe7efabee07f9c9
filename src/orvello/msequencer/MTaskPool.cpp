// The worker threads that render a buffer's tracks side by side.
#include "orvello/msequencer/MTaskPool.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvello {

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
  for (;;) {
    ready.wait(lock, [this] { return ending || !runnable.empty(); });
    if (runnable.empty()) return;  // ending
    const std::size_t i = runnable.top();
    runnable.pop();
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
    finish(i);
  }
}

// With the lock held.
void MTaskPool::finish(std::size_t i) {
  bool more = false;
  for (std::size_t d : dependents[i]) {
    if (--waitingFor[d] == 0) {
      runnable.push(d);
      more = true;
    }
  }
  if (more) ready.notify_all();
  if (++done == tasks.size()) finished.notify_all();
}

}  // namespace orvello

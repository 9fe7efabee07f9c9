// The worker threads that render the tracks side by side.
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
constexpr std::chrono::microseconds kSpin{250};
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
  for (std::int64_t i = 0; i < n; ++i) {
    workers.emplace_back([this, i] { work(static_cast<std::size_t>(i)); });
  }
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

MTaskPool::Id MTaskPool::Add(Task task) {
  std::lock_guard<std::mutex> lock(mutex);
  const Id id = first + nodes.size();
  Node& added = nodes.emplace_back();
  added.task = std::move(task);
  for (const Id p : added.task.after) {
    if (finishedLocked(p)) continue;
    ++added.waitingFor;
    node(p).dependents.push_back(id);
  }
  ++unfinished;
  if (added.waitingFor == 0) {
    runnable.push(id);
    queued.store(runnable.size(), std::memory_order_relaxed);
    ready.notify_one();
  }
  return id;
}

bool MTaskPool::finishedLocked(Id id) const {
  if (id < first) return true;
  const auto k = static_cast<std::size_t>(id - first);
  return k < nodes.size() && nodes[k].finished;
}

bool MTaskPool::Finished(Id id) {
  std::lock_guard<std::mutex> lock(mutex);
  return finishedLocked(id);
}

bool MTaskPool::WaitFor(Id id, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  ++waiters;
  const bool done = finished.wait_for(lock, timeout, [&] { return finishedLocked(id); });
  --waiters;
  return done;
}

void MTaskPool::Cancel() {
  std::unique_lock<std::mutex> lock(mutex);
  skip = true;
  ++waiters;
  finished.wait(lock, [this] { return unfinished == 0; });
  --waiters;
  first += nodes.size();
  nodes.clear();
  skip = false;
  error = nullptr;
}

void MTaskPool::Rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    e = std::exchange(error, nullptr);
  }
  if (e) std::rethrow_exception(e);
}

void MTaskPool::work(std::size_t worker) {
  std::unique_lock<std::mutex> lock(mutex);
  Id next = kNone;
  for (;;) {
    Id i = next;
    if (i == kNone) {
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
      // The node stays where it is until it has finished: the deque only
      // drops finished tasks from its front and adds at its back.
      const std::function<void(std::size_t)>& run = node(i).task.run;
      lock.unlock();
      try {
        run(worker);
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

MTaskPool::Id MTaskPool::finish(Id i) {
  Node& done = node(i);
  done.finished = true;
  --unfinished;
  Id stay = kNone;
  std::size_t woken = 0;
  for (const Id d : done.dependents) {
    Node& waiting = node(d);
    if (--waiting.waitingFor != 0) continue;
    if (stay == kNone && waiting.task.stay && waiting.task.after.front() == i) {
      stay = d;
    } else {
      runnable.push(d);
      ++woken;
    }
  }
  done.task = Task{};  // its captures are no longer needed
  done.dependents = {};
  while (!nodes.empty() && nodes.front().finished) {
    nodes.pop_front();
    ++first;
  }
  // One thread for each task that may start: a sleeper more would only
  // find the queue empty.
  queued.store(runnable.size(), std::memory_order_relaxed);
  for (std::size_t k = 0; k < woken; ++k) ready.notify_one();
  if (waiters > 0) finished.notify_all();
  return stay;
}

}  // namespace orvello

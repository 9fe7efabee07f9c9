// A fixed set of worker threads that runs one graph of tasks at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace orvello {

// The threads are made once, with the pool, and wait for work between
// graphs. A task starts once every task it comes after has finished; of the
// tasks that may start, the one of the lowest index goes first, except that
// a task marked to stay runs on the thread that ran its first predecessor,
// straight after it, when that one's end lets it start. Plain
// std::thread: the graph is a few dozen coarse tasks per buffer, which needs
// no work stealing, and the engine takes no further dependency for it.
class MTaskPool {
 public:
  struct Task {
    std::function<void()> run;
    std::vector<std::size_t> after;  // indices of other tasks
    // Continues after[0] on its thread (the state it works on is in that
    // core's cache), when after[0] is the last task it waits for.
    bool stay = false;
  };

  // The processors this process may run on (its affinity mask), at least 1.
  static std::int64_t AvailableCores();

  explicit MTaskPool(std::int64_t threads);
  // Waits for the running graph, then ends the threads.
  ~MTaskPool();
  MTaskPool(const MTaskPool&) = delete;
  MTaskPool& operator=(const MTaskPool&) = delete;

  std::int64_t Threads() const { return static_cast<std::int64_t>(workers.size()); }
  // Starts a graph; the previous one must have finished.
  void Start(std::vector<Task> tasks);
  // Whether the graph has finished (true when none was started).
  bool Done();
  // Waits up to timeout for the graph to finish; returns Done().
  bool WaitFor(std::chrono::milliseconds timeout);
  // Starts no further task of the graph and waits for the running ones.
  void Cancel();
  // After a finished graph: rethrows the first exception a task threw (the
  // tasks after it were skipped), once.
  void Rethrow();

 private:
  void work();
  // With the lock held: counts task i done and makes ready the tasks that
  // waited only for it; returns one of them that stays on this thread, or
  // none (the number of tasks).
  std::size_t finish(std::size_t i);

  std::mutex mutex;
  std::condition_variable ready;     // workers: a task may start, or the pool ends
  std::condition_variable finished;  // waiters: the graph is done
  std::vector<Task> tasks;
  std::vector<std::size_t> waitingFor;
  std::vector<std::vector<std::size_t>> dependents;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> runnable;
  // runnable.size(), for the threads that look for work without the lock.
  std::atomic<std::size_t> queued{0};
  std::size_t done = 0;
  bool skip = false;
  bool ending = false;
  std::exception_ptr error;
  std::vector<std::thread> workers;
};

}  // namespace orvello

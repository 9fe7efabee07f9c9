// A fixed set of worker threads that runs a graph of tasks as it is added to.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace orvello {

// The threads are made once, with the pool, and wait for work. Tasks are
// added one by one, each after tasks added before it, while the earlier ones
// run. A task starts once every task it comes after has finished; of the
// tasks that may start, the one added first goes first, except that a task
// marked to stay runs on the thread that ran its first predecessor, straight
// after it, when that one's end lets it start. Plain std::thread: the graph
// is a few coarse tasks per slice of a buffer, which needs no work stealing,
// and the engine takes no further dependency for it.
class MTaskPool {
 public:
  // Tasks are numbered in the order they are added, from 0, over the whole
  // life of the pool.
  using Id = std::uint64_t;
  struct Task {
    // Given the number of the worker that runs it, 0 .. Threads() - 1.
    std::function<void(std::size_t worker)> run;
    std::vector<Id> after;  // tasks added before this one
    // Continues after[0] on its thread (the state it works on is in that
    // core's cache), when after[0] is the last task it waits for.
    bool stay = false;
  };

  // The processors this process may run on (its affinity mask), at least 1.
  static std::int64_t AvailableCores();

  explicit MTaskPool(std::int64_t threads);
  // Cancels what is left, then ends the threads.
  ~MTaskPool();
  MTaskPool(const MTaskPool&) = delete;
  MTaskPool& operator=(const MTaskPool&) = delete;

  std::int64_t Threads() const { return static_cast<std::int64_t>(workers.size()); }
  // Adds a task; it may start at once. Returns its number.
  Id Add(Task task);
  // Whether task id has finished (or was skipped).
  bool Finished(Id id);
  // Waits up to timeout for task id to finish; returns Finished(id).
  bool WaitFor(Id id, std::chrono::milliseconds timeout);
  // Starts no further task, waits for the running ones and drops every task
  // added so far; tasks added after it run as usual.
  void Cancel();
  // Rethrows the first exception a task threw, once. From that exception on
  // every task is skipped (counted finished without running) until Cancel.
  void Rethrow();

 private:
  struct Node {
    Task task;
    std::size_t waitingFor = 0;  // predecessors not finished
    std::vector<Id> dependents;
    bool finished = false;
  };

  // With the lock held.
  Node& node(Id id) { return nodes[static_cast<std::size_t>(id - first)]; }
  bool finishedLocked(Id id) const;
  void work(std::size_t worker);
  // With the lock held: counts task i finished and makes ready the tasks
  // that waited only for it; returns one of them that stays on this thread,
  // or kNone.
  Id finish(Id i);

  static constexpr Id kNone = ~Id{0};

  std::mutex mutex;
  std::condition_variable ready;     // workers: a task may start, or the pool ends
  std::condition_variable finished;  // waiters: a task has finished
  // The tasks from number first on; finished ones leave the front.
  std::deque<Node> nodes;
  Id first = 0;
  std::size_t unfinished = 0;
  std::size_t waiters = 0;
  std::priority_queue<Id, std::vector<Id>, std::greater<>> runnable;
  // runnable.size(), for the threads that look for work without the lock.
  std::atomic<std::size_t> queued{0};
  bool skip = false;
  bool ending = false;
  std::exception_ptr error;
  std::vector<std::thread> workers;
};

}  // namespace orvello

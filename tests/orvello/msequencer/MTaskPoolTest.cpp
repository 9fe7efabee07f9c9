// The worker pool: tasks after their predecessors, added while others run, errors passed on.
#include "orvello/msequencer/MTaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvello {
namespace {

using Clock = std::chrono::steady_clock;

// Polls in waits of 10 ms and fails after 30 s instead of hanging on a lost task. A failed ASSERT
// returns from this helper only, so the calling test goes on to its own checks.
void await(MTaskPool& pool, MTaskPool::Id id) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!pool.WaitFor(id, std::chrono::milliseconds(10))) ASSERT_LT(Clock::now(), deadline);
}

TEST(MTaskPool, EveryTaskStartsAfterTheTasksItFollows) {
  MTaskPool pool(4);
  // Two chains side by side joined at the end, added round after round, each
  // round while the one before still runs and tied to it. No task ends
  // before every round is added: a task added after the one it follows has
  // finished is free to start on any worker, and a loaded machine could let
  // that happen.
  const std::vector<std::vector<std::size_t>> after = {{}, {0}, {1}, {}, {3}, {4}, {2, 5}};
  std::promise<void> open;
  const std::shared_future<void> added = open.get_future().share();
  std::mutex m;
  int clock = 0;
  constexpr int kRounds = 20;
  std::vector<std::vector<int>> started(kRounds), ended(kRounds);
  std::vector<std::vector<std::size_t>> ranOn(kRounds);
  std::vector<std::vector<MTaskPool::Id>> ids(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    started[round].assign(after.size(), -1);
    ended[round].assign(after.size(), -1);
    ranOn[round].assign(after.size(), 99);
    for (std::size_t i = 0; i < after.size(); ++i) {
      MTaskPool::Task task;
      task.run = [&, round, i](std::size_t worker) {
        added.wait();
        {
          std::lock_guard<std::mutex> g(m);
          started[round][i] = clock++;
          ranOn[round][i] = worker;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> g(m);
        ended[round][i] = clock++;
      };
      for (std::size_t j : after[i]) task.after.push_back(ids[round][j]);
      // The first task of a round follows the join of the round before.
      if (round > 0 && i == 0) task.after.push_back(ids[round - 1].back());
      task.stay = i == 1 || i == 4;
      ids[round].push_back(pool.Add(std::move(task)));
    }
  }
  open.set_value();
  await(pool, ids.back().back());
  pool.Rethrow();
  std::lock_guard<std::mutex> g(m);
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < after.size(); ++i) {
      ASSERT_GE(started[round][i], 0) << "task " << i << " never ran";
      EXPECT_TRUE(pool.Finished(ids[round][i]));
      for (std::size_t j : after[i]) {
        EXPECT_GT(started[round][i], ended[round][j]) << i << " after " << j;
      }
      EXPECT_LT(ranOn[round][i], 4u) << "each task is told its worker, 0 .. 3";
    }
    // A task marked to stay runs on the worker of the one task it follows.
    for (std::size_t i : {1, 4}) {
      EXPECT_EQ(ranOn[round][i], ranOn[round][after[i][0]]) << "round " << round << ", task " << i;
    }
    if (round > 0) {
      EXPECT_GT(started[round][0], ended[round - 1].back());
    }
  }
}

TEST(MTaskPool, ATaskAfterFinishedOnesStartsAtOnce) {
  MTaskPool pool(2);
  std::atomic<int> ran{0};
  const MTaskPool::Id a = pool.Add({[&](std::size_t) { ++ran; }, {}});
  await(pool, a);
  const MTaskPool::Id b = pool.Add({[&](std::size_t) { ++ran; }, {a}});
  await(pool, b);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(pool.Finished(b + 1)) << "a number not yet given";
}

TEST(MTaskPool, AThrowingTaskSkipsTheRestAndIsRethrownOnce) {
  MTaskPool pool(2);
  std::atomic<int> ran{0};
  const MTaskPool::Id bad = pool.Add({[](std::size_t) { throw std::runtime_error("out of memory"); }, {}});
  MTaskPool::Id last = bad;
  for (int i = 0; i < 3; ++i) last = pool.Add({[&](std::size_t) { ++ran; }, {bad}});
  await(pool, last);
  EXPECT_THROW(pool.Rethrow(), std::runtime_error);
  EXPECT_NO_THROW(pool.Rethrow());
  EXPECT_EQ(ran.load(), 0) << "the tasks after it were skipped";
  // Cancel ends the skipping.
  pool.Cancel();
  const MTaskPool::Id again = pool.Add({[&](std::size_t) { ++ran; }, {}});
  await(pool, again);
  EXPECT_EQ(ran.load(), 1);
}

TEST(MTaskPool, CancelWaitsForTheRunningTaskAndStartsNoOther) {
  MTaskPool pool(1);
  std::atomic<bool> entered{false};
  std::atomic<bool> cancelling{false};
  std::atomic<int> ran{0};
  // The running task lasts until well after Cancel has begun, however late
  // a loaded machine lets this thread get there.
  const MTaskPool::Id slow = pool.Add({[&](std::size_t) {
                                         entered = true;
                                         while (!cancelling) std::this_thread::yield();
                                         std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                         ++ran;
                                       },
                                       {}});
  std::vector<MTaskPool::Id> rest;
  for (int i = 0; i < 5; ++i) rest.push_back(pool.Add({[&](std::size_t) { ++ran; }, {slow}}));
  while (!entered) std::this_thread::yield();
  cancelling = true;
  pool.Cancel();
  for (const MTaskPool::Id id : rest) EXPECT_TRUE(pool.Finished(id));
  EXPECT_EQ(ran.load(), 1);
  // The pool takes new tasks after it.
  const MTaskPool::Id next = pool.Add({[&](std::size_t) { ++ran; }, {rest.back()}});
  await(pool, next);
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace orvello

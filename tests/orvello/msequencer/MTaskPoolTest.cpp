// The worker pool: tasks after their predecessors, errors passed on, reuse.
#include "orvello/msequencer/MTaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvello {
namespace {

using Clock = std::chrono::steady_clock;

TEST(MTaskPool, EveryTaskStartsAfterTheTasksItFollows) {
  MTaskPool pool(4);
  EXPECT_TRUE(pool.Done()) << "no graph yet";
  // Two chains side by side, joined at the end, run several times on one pool.
  const std::vector<std::vector<std::size_t>> after = {{}, {0}, {1}, {}, {3}, {4}, {2, 5}};
  for (int round = 0; round < 20; ++round) {
    std::mutex m;
    std::vector<int> started(after.size(), -1), ended(after.size(), -1);
    int clock = 0;
    std::vector<MTaskPool::Task> graph;
    for (std::size_t i = 0; i < after.size(); ++i) {
      graph.push_back({[&, i] {
                         {
                           std::lock_guard<std::mutex> g(m);
                           started[i] = clock++;
                         }
                         std::this_thread::sleep_for(std::chrono::microseconds(200));
                         std::lock_guard<std::mutex> g(m);
                         ended[i] = clock++;
                       },
                       after[i]});
    }
    pool.Start(std::move(graph));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!pool.WaitFor(std::chrono::milliseconds(10))) ASSERT_LT(Clock::now(), deadline);
    pool.Rethrow();
    for (std::size_t i = 0; i < after.size(); ++i) {
      ASSERT_GE(started[i], 0) << "task " << i << " never ran";
      for (std::size_t j : after[i]) EXPECT_GT(started[i], ended[j]) << i << " after " << j;
    }
  }
}

TEST(MTaskPool, AThrowingTaskSkipsTheRestAndIsRethrownOnce) {
  MTaskPool pool(2);
  std::atomic<int> ran{0};
  std::vector<MTaskPool::Task> graph;
  graph.push_back({[] { throw std::runtime_error("out of memory"); }, {}});
  for (int i = 0; i < 3; ++i) graph.push_back({[&] { ++ran; }, {0}});
  pool.Start(std::move(graph));
  while (!pool.WaitFor(std::chrono::milliseconds(10))) {
  }
  EXPECT_THROW(pool.Rethrow(), std::runtime_error);
  EXPECT_NO_THROW(pool.Rethrow());
  EXPECT_EQ(ran.load(), 0) << "the tasks after it were skipped";
}

TEST(MTaskPool, CancelWaitsForTheRunningTaskAndStartsNoOther) {
  MTaskPool pool(1);
  std::atomic<bool> entered{false};
  std::atomic<int> ran{0};
  std::vector<MTaskPool::Task> graph;
  graph.push_back({[&] {
                     entered = true;
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     ++ran;
                   },
                   {}});
  for (int i = 0; i < 5; ++i) graph.push_back({[&] { ++ran; }, {0}});
  pool.Start(std::move(graph));
  while (!entered) std::this_thread::yield();
  pool.Cancel();
  EXPECT_TRUE(pool.Done());
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace orvello

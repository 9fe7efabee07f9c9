#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orvello/mtime/MTime.h"
#include "orvello/mtime/MVirtualTime.h"

namespace orvello {
namespace {

TEST(MVirtualTime, RunsDueCallbacksInTimeThenStartOrder) {
  MVirtualTime vt;
  MTime t = vt.Facility();
  std::vector<int> order;
  t.After(2, [&] { order.push_back(2); });
  t.After(0, [&] { order.push_back(0); });
  t.After(2, [&] {
    order.push_back(3);
    t.After(0, [&] { order.push_back(4); });  // due at once, in the same advance
  });
  t.After(5, [&] { order.push_back(5); });
  EXPECT_TRUE(order.empty()) << "nothing runs until the clock moves";
  vt.RunDue();
  EXPECT_EQ(order, (std::vector<int>{0}));
  vt.Advance(2);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(vt.Pending(), 1);
  t.Sleep(10);
  EXPECT_EQ(order.back(), 5);
  EXPECT_EQ(t.NowMSec(), 12);
}

TEST(MVirtualTime, LagDelaysOnlyTimersOfThatDelay) {
  MVirtualTime vt;
  MTime t = vt.Facility();
  std::vector<std::int64_t> at;
  vt.SetLag(0, 10);
  t.After(0, [&] { at.push_back(vt.Now()); });
  t.After(2, [&] { at.push_back(vt.Now()); });
  vt.Spend(1);
  EXPECT_TRUE(at.empty()) << "spending time runs nothing";
  vt.Advance(20);
  EXPECT_EQ(at, (std::vector<std::int64_t>{2, 10}));
}

TEST(RealMTime, CallsBackOnAnotherThreadAfterTheDelay) {
  MTime t = NewRealMTime();
  std::atomic<bool> done{false};
  std::thread::id where;
  const std::int64_t start = t.NowMSec();
  std::int64_t ranAt = 0;
  t.After(2, [&] {
    where = std::this_thread::get_id();
    ranAt = t.NowMSec();
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) t.Sleep(2);
  ASSERT_TRUE(done);
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_GE(ranAt - start, 2);
}

}  // namespace
}  // namespace orvello

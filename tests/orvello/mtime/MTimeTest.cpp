// Tests of real and virtual time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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


// A hang guard for the waits below, not a timing figure.
constexpr auto kHangGuard = std::chrono::seconds(20);

bool WaitFor(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!flag.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return flag.load();
}

// Raises a flag when the callback holding it is destroyed.
struct GoneFlag {
  explicit GoneFlag(std::atomic<bool>& f) : flag(f) {}
  ~GoneFlag() { flag = true; }
  std::atomic<bool>& flag;
};

// The facility goes while its thread waits for a timer far ahead: the queue
// is dropped under the waiting thread, which must neither run that timer nor
// touch the dropped entry. Repeated, as the thread may not yet wait.
TEST(RealMTime, GoesWhileItsThreadWaitsForALaterTimer) {
  constexpr int kRounds = 20;
  constexpr std::int64_t kFarMs = 3600 * 1000;
  std::atomic<int> lateRuns{0};
  for (int round = 0; round < kRounds; ++round) {
    auto t = std::make_unique<MTime>(NewRealMTime());
    MTime* raw = t.get();
    std::atomic<bool> armed{false};
    raw->After(0, [raw, &armed, &lateRuns] {
      raw->After(kFarMs, [&lateRuns] { lateRuns.fetch_add(1); });
      armed = true;
    });
    ASSERT_TRUE(WaitFor(armed)) << "round " << round;
    // Give the thread the moment to reach its wait, in most rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.reset();
  }
  EXPECT_EQ(lateRuns.load(), 0) << "a dropped timer ran";
}

// The last copy of the facility may go on its own timer thread: inside a
// callback, or as a callback that holds it is destroyed. The thread then
// ends by itself; neither way may deadlock or touch the freed queue.
TEST(RealMTime, LastCopyMayGoOnTheTimerThread) {
  {
    SCOPED_TRACE("dropped inside a callback");
    std::optional<MTime> t = NewRealMTime();
    std::atomic<bool> gone{false};
    std::atomic<bool> ran{false};
    auto flag = std::make_shared<GoneFlag>(gone);
    t->After(0, [&t, &ran, flag] {
      t.reset();
      ran = true;
    });
    flag.reset();
    ASSERT_TRUE(WaitFor(gone)) << "the callback was never destroyed";
    EXPECT_TRUE(ran);
  }
  {
    SCOPED_TRACE("held by the callback only");
    MTime t = NewRealMTime();
    std::atomic<bool> gone{false};
    std::atomic<bool> released{false};
    std::atomic<bool> ran{false};
    auto flag = std::make_shared<GoneFlag>(gone);
    t.After(0, [copy = t, &released, &ran, flag] {
      WaitFor(released);
      ran = true;
    });
    flag.reset();
    t = MTime{};
    released = true;
    ASSERT_TRUE(WaitFor(gone)) << "the callback holding the last copy was never destroyed";
    EXPECT_TRUE(ran);
  }
}

}  // namespace
}  // namespace orvello

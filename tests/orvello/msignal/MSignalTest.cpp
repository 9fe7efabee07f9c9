// Tests of a buffer's list of timing signals.
#include "orvello/msignal/MSignal.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvello {
namespace {

TEST(MSignal, ResetDeliversTheTerminatedEntriesAndStartsOver) {
  auto s = NewMSignal(2);
  EXPECT_EQ(s->id, 2);
  EXPECT_EQ(s->msArr.size(), 60u);
  std::vector<std::pair<std::uint64_t, std::int64_t>> got;
  s->SetFunction([&](std::uint64_t tick, std::int64_t ev) { got.emplace_back(tick, ev); });
  s->Reset();
  EXPECT_TRUE(got.empty()) << "a fresh list holds nothing";
  s->Add(0, 0, 0);
  s->Add(500, 96, 7);
  // Marks where the next Reset stops delivering.
  s->Terminate();
  s->Reset();
  // The function receives the second and third arguments of Add, in the order added; the first,
  // here 0 and 500, is not passed on.
  EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::int64_t>>{{0, 0}, {96, 7}}));
  EXPECT_EQ(s->ptr, 0);
  got.clear();
  s->Reset();
  EXPECT_TRUE(got.empty()) << "delivered entries are not delivered again";
}

// Starts with room for two entries, so the third Add already has to enlarge the list.
TEST(MSignal, GrowsPastItsInitialSize) {
  auto s = NewMSignalWithMaxEachBuffer(0, 2);
  std::vector<std::uint64_t> ticks;
  s->SetFunction([&](std::uint64_t tick, std::int64_t) { ticks.push_back(tick); });
  for (std::uint64_t i = 0; i < 5; ++i) s->Add(1, i * 96, 0);
  s->Terminate();
  // Five entries and the terminator take six slots, and the three parallel arrays must grow
  // together to keep their indices matched.
  EXPECT_EQ(s->msArr.size(), 6u);
  EXPECT_EQ(s->gtArr.size(), 6u);
  EXPECT_EQ(s->evArr.size(), 6u);
  s->Reset();
  EXPECT_EQ(ticks, (std::vector<std::uint64_t>{0, 96, 192, 288, 384}));
}

}  // namespace
}  // namespace orvello

// Tests of the chip's timers A and B.
#include "fmchip/timer/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace fmchip {
namespace {

// Records the callbacks of a timer and keeps a status word as the chip does.
class RecordingOwner : public ITimer {
 public:
  // Just the status calls and TimerA record something; the other overrides satisfy the interface.
  bool Count(std::int64_t) override { return false; }
  std::int64_t NextEvent() override { return 0; }
  void Reset() override {}
  void ResetStatus(std::int64_t bits) override { status &= ~bits; }
  void SetStatus(std::int64_t bits) override { status |= bits; }
  void SetTimerA(std::int64_t, std::int64_t) override {}
  void SetTimerB(std::int64_t) override {}
  void SetTimerBase(std::int64_t) override {}
  void SetTimerControl(std::int64_t) override {}
  void TimerA() override { ++timerACalls; }

  std::int64_t status = 0;
  int timerACalls = 0;
};

TEST(Timer, TimerStepOfTheChipClock) {
  // The timer keeps a pointer to its owner, so the owner is declared first and outlives it.
  RecordingOwner owner;
  Timer t(&owner);
  // The integer division gives 55937, the base used by the other tests; 65536 x 1000000 / 55937
  // cut to an integer is 1171603.
  t.SetTimerBase(3580000 / 64);
  EXPECT_EQ(t.timer_step, 1171603);
}

TEST(Timer, TimerAExpiresCallsBackAndReloads) {
  RecordingOwner owner;
  Timer t(&owner);
  t.SetTimerBase(55937);
  t.SetTimerA(0x10, 255);  // period 1024 - 1020 - 3 = 1 step
  t.SetTimerA(0x11, 3);
  EXPECT_EQ(t.timera, t.timer_step);
  t.SetTimerControl(Timer::kLoadA | Timer::kIrqA);
  EXPECT_EQ(t.timera_count, t.timera);
  // The count has 16 fractional bits, rounded up here: 1171603 / 65536 = 17.9 gives 18. So
  // Count(1) cannot expire, while Count(100) spans more than five periods and still calls back
  // once.
  EXPECT_EQ(t.NextEvent(), (t.timera + 65535) >> 16);
  EXPECT_FALSE(t.Count(1));
  EXPECT_TRUE(t.Count(100));
  EXPECT_EQ(owner.timerACalls, 1);
  EXPECT_EQ(owner.status, Timer::kStatusA);
  EXPECT_GT(t.timera_count, 0);
  t.SetTimerControl(Timer::kLoadA | Timer::kResetA);
  EXPECT_EQ(owner.status, 0);
  t.SetTimerControl(0);  // load bit cleared: stopped
  EXPECT_EQ(t.timera_count, 0);
}

TEST(Timer, TimerBSetsItsStatusWithoutTimerA) {
  RecordingOwner owner;
  Timer t(&owner);
  t.SetTimerBase(55937);
  t.SetTimerB(255);
  t.SetTimerControl(Timer::kLoadB | Timer::kIrqB);
  EXPECT_TRUE(t.Count(1000));
  EXPECT_EQ(owner.timerACalls, 0);
  EXPECT_EQ(owner.status, Timer::kStatusB);
}

TEST(Timer, PeriodOutOfRangeStopsInsteadOfLooping) {
  RecordingOwner owner;
  Timer t(&owner);
  t.SetTimerBase(55937);
  t.SetTimerA(0x10, 300);  // beyond a byte: period below zero
  t.SetTimerControl(Timer::kLoadA);
  // With the register at 300 the period is 1024 - 1200 = -176 steps, so adding it could not lift
  // the count above 0. Setting the count to 1 by hand makes the next Count reach the expiry.
  t.timera_count = 1;
  EXPECT_TRUE(t.Count(1));
  EXPECT_EQ(t.timera_count, 0);
}

}  // namespace
}  // namespace fmchip

// Timers A and B of the FM chip.
#include "fmchip/timer/Timer.h"

namespace fmchip {

namespace {
constexpr double kStepUnits = 6.5536e10;  // 65536 x 10^6: 1/65536 us per second
constexpr std::int64_t kTimerASteps = 1024;
constexpr std::int64_t kTimerBSteps = 256;
constexpr std::int64_t kTimerAScale = 65536;  // us -> count units
constexpr std::int64_t kTimerBScale = 4096;

// Adds the period until the count is positive again. A period that is not
// positive (a register value out of range) stops the timer instead of looping.
void addPeriod(std::int64_t& count, std::int64_t period) {
  if (period <= 0) {
    count = 0;
    return;
  }
  while (count <= 0) count += period;
}
}  // namespace

Timer::Timer(ITimer* owner) : Owner_(owner) {}

void Timer::SetTimerBase(std::int64_t clock) {
  timer_step = static_cast<std::int64_t>(kStepUnits / static_cast<double>(clock));
}

void Timer::SetTimerA(std::int64_t addr, std::int64_t data) {
  regta[addr & 1] = data;
  timera = (kTimerASteps - (regta[0] * 4 + (regta[1] & 3))) * timer_step;
}

void Timer::SetTimerB(std::int64_t data) { timerb = (kTimerBSteps - data) * timer_step; }

void Timer::SetTimerControl(std::int64_t data) {
  const std::int64_t old = Regtc;
  Regtc = data;
  if (data & kResetA) Owner_->ResetStatus(kStatusA);
  if (data & kResetB) Owner_->ResetStatus(kStatusB);
  if ((old ^ data) & kLoadA) timera_count = (data & kLoadA) ? timera : 0;
  if ((old ^ data) & kLoadB) timerb_count = (data & kLoadB) ? timerb : 0;
}

bool Timer::Count(std::int64_t t) {
  bool expired = false;
  if (timera_count != 0) {
    timera_count -= t * kTimerAScale;
    if (timera_count <= 0) {
      expired = true;
      Owner_->TimerA();
      addPeriod(timera_count, timera);
      if (Regtc & kIrqA) Owner_->SetStatus(kStatusA);
    }
  }
  if (timerb_count != 0) {
    timerb_count -= t * kTimerBScale;
    if (timerb_count <= 0) {
      expired = true;
      addPeriod(timerb_count, timerb);
      if (Regtc & kIrqB) Owner_->SetStatus(kStatusB);
    }
  }
  return expired;
}

std::int64_t Timer::NextEvent() const {
  const std::int64_t ta = (timera_count + 65535) >> 16;
  const std::int64_t tb = (timerb_count + 4095) >> 12;
  if (ta == 0) return tb;
  if (tb == 0) return ta;
  return ta < tb ? ta : tb;
}

void Timer::Reset() { timera_count = timerb_count = 0; }

}  // namespace fmchip

// The FM chip's timer block as its owner sees it.
#pragma once

#include <cstdint>

namespace fmchip {

// The chip's timer block as seen by its owner: the timer operations plus the
// three the timer calls back (SetStatus, ResetStatus, TimerA).
class ITimer {
 public:
  virtual ~ITimer() = default;

  // t: elapsed microseconds; true when a timer expired.
  virtual bool Count(std::int64_t t) = 0;
  virtual std::int64_t NextEvent() = 0;
  virtual void Reset() = 0;
  virtual void ResetStatus(std::int64_t bits) = 0;
  virtual void SetStatus(std::int64_t bits) = 0;
  virtual void SetTimerA(std::int64_t addr, std::int64_t data) = 0;
  virtual void SetTimerB(std::int64_t data) = 0;
  virtual void SetTimerBase(std::int64_t clock) = 0;
  virtual void SetTimerControl(std::int64_t data) = 0;
  virtual void TimerA() = 0;
};

}  // namespace fmchip

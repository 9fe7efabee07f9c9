// Timers A and B of the FM chip.
#pragma once

#include <cstdint>

#include "fmchip/timer/ITimer.h"

namespace fmchip {

// Timers A and B of the chip. Counts are in 1/65536 us; expiry and status
// changes are reported to the owner.
class Timer {
 public:
  // Timer control register (0x14) bits.
  static constexpr std::int64_t kLoadA = 0x01;
  static constexpr std::int64_t kLoadB = 0x02;
  static constexpr std::int64_t kIrqA = 0x04;
  static constexpr std::int64_t kIrqB = 0x08;
  static constexpr std::int64_t kResetA = 0x10;
  static constexpr std::int64_t kResetB = 0x20;
  static constexpr std::int64_t kCsm = 0x80;
  // Status bits.
  static constexpr std::int64_t kStatusA = 1;
  static constexpr std::int64_t kStatusB = 2;

  explicit Timer(ITimer* owner);

  bool Count(std::int64_t t);
  std::int64_t NextEvent() const;
  void Reset();
  // addr & 1: 0 high 8 bits, 1 low 2 bits of timer A's period.
  void SetTimerA(std::int64_t addr, std::int64_t data);
  void SetTimerB(std::int64_t data);
  void SetTimerBase(std::int64_t clock);
  void SetTimerControl(std::int64_t data);

  std::int64_t regta[2] = {0, 0};
  std::int64_t timera = 0;
  std::int64_t timera_count = 0;
  std::int64_t timerb = 0;
  std::int64_t timerb_count = 0;
  std::int64_t timer_step = 0;  // one timer step in 1/65536 us
  std::int64_t Status = 0;
  std::int64_t Regtc = 0;

 private:
  ITimer* Owner_;
};

}  // namespace fmchip

// Famicom-style noise: the register steps and their fast skipping.
#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvello/mnumeric/MNumeric.h"

namespace orvello {

namespace {

// The register keeps 16 bits; a step drops bit 0, so the next state depends
// only on bits 1..15. Those 15 bits, s = fcr >> 1, step as a Fibonacci
// shift register:
//   s' = (s >> 1) | (((s ^ (s >> snz)) & 1) << 14), output = s & 1,
//   fcr' = (s' << 1) | (s & 1).
// The map is a permutation, so every state lies on a cycle (32767 states in
// long mode, cycles of 93 and 31 in short mode, plus the zero state).
constexpr int kStateBits = 15;
constexpr std::size_t kStates = std::size_t{1} << kStateBits;
constexpr std::int64_t kStateMask = static_cast<std::int64_t>(kStates) - 1;
constexpr int kFeedbackBit = 15;
// Below this many steps stepping one by one is cheaper than the lookup.
constexpr unsigned __int128 kDirectSteps = 64;

std::int64_t nextState(std::int64_t s, std::int64_t snz) {
  return (s >> 1) | (((s ^ (s >> snz)) & 1) << (kStateBits - 1));
}

// Every state of one tap distance laid out cycle by cycle, with the count of
// ones emitted from the start of its cycle up to each position.
struct CycleTable {
  struct Cycle {
    std::int64_t start;
    std::int64_t length;
    std::int64_t ones;  // ones over one whole period
  };
  std::vector<std::uint16_t> order = std::vector<std::uint16_t>(kStates);
  std::vector<std::uint16_t> where = std::vector<std::uint16_t>(kStates);
  std::vector<std::uint16_t> onesBefore = std::vector<std::uint16_t>(kStates);
  std::vector<std::uint16_t> cycleOf = std::vector<std::uint16_t>(kStates);
  std::vector<Cycle> cycles;

  explicit CycleTable(std::int64_t snz) {
    std::vector<bool> seen(kStates, false);
    std::int64_t n = 0;
    for (std::int64_t first = 0; first < static_cast<std::int64_t>(kStates); ++first) {
      if (seen[static_cast<std::size_t>(first)]) continue;
      const std::int64_t start = n;
      std::int64_t ones = 0;
      for (std::int64_t s = first; !seen[static_cast<std::size_t>(s)]; s = nextState(s, snz)) {
        const auto u = static_cast<std::size_t>(n);
        seen[static_cast<std::size_t>(s)] = true;
        order[u] = static_cast<std::uint16_t>(s);
        where[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(n);
        onesBefore[u] = static_cast<std::uint16_t>(ones);
        cycleOf[u] = static_cast<std::uint16_t>(cycles.size());
        ones += s & 1;
        ++n;
      }
      cycles.push_back({start, n - start, ones});
    }
  }

  // Ones among the first k outputs of cycle c, 0 <= k <= length.
  std::int64_t prefix(const Cycle& c, std::int64_t k) const {
    return k == c.length ? c.ones : onesBefore[static_cast<std::size_t>(c.start + k)];
  }

  MOscFcNoise::Run run(std::int64_t fcr, unsigned __int128 count) const {
    const std::int64_t s = (fcr >> 1) & kStateMask;
    const std::int64_t at = where[static_cast<std::size_t>(s)];
    const Cycle& c = cycles[cycleOf[static_cast<std::size_t>(at)]];
    const std::int64_t o = at - c.start;
    const auto len = static_cast<unsigned __int128>(c.length);
    const auto r = static_cast<std::int64_t>(count % len);
    const __int128 full = static_cast<__int128>(count / len);
    std::int64_t partial;
    if (o + r <= c.length) {
      partial = prefix(c, o + r) - prefix(c, o);
    } else {
      partial = (c.ones - prefix(c, o)) + prefix(c, o + r - c.length);
    }
    const __int128 ones = full * c.ones + partial;
    const std::int64_t endState = order[static_cast<std::size_t>(c.start + (o + r) % c.length)];
    const std::int64_t lastState =
        order[static_cast<std::size_t>(c.start + (o + r + c.length - 1) % c.length)];
    const __int128 total = 2 * ones - static_cast<__int128>(count);
    return {(endState << 1) | (lastState & 1), static_cast<double>(total),
            (lastState & 1) != 0 ? 1.0 : -1.0};
  }
};

const CycleTable* cycleTable(std::int64_t snz) {
  static const CycleTable longTable(MOscFcNoise::kLongTap);
  static const CycleTable shortTable(MOscFcNoise::kShortTap);
  if (snz == MOscFcNoise::kLongTap) return &longTable;
  if (snz == MOscFcNoise::kShortTap) return &shortTable;
  return nullptr;
}


}  // namespace

double MOscFcNoise::Step(std::int64_t& fcr, std::int64_t snz) {
  fcr >>= 1;
  // Both taps are read from the already shifted register.
  fcr |= ((fcr ^ (fcr >> snz)) & 1) << kFeedbackBit;
  return (fcr & 1) != 0 ? 1.0 : -1.0;
}

MOscFcNoise::Run MOscFcNoise::Clock(std::int64_t fcr, std::int64_t snz, unsigned __int128 count) {
  const CycleTable* table = count > kDirectSteps ? cycleTable(snz) : nullptr;
  if (table != nullptr) return table->run(fcr, count);
  Run run{fcr, 0.0, 0.0};
  for (unsigned __int128 i = 0; i < count; ++i) {
    run.last = Step(run.fcr, snz);
    run.total = run.total + run.last;
  }
  return run;
}

MOscFcNoise::MOscFcNoise() {
  SetLongMode();
  fcr = kStartRegister;
  val = value();
  SetNoiseFreq(0);
}

void MOscFcNoise::advance(__int128 rem) {
  const std::int64_t period = freqShift;
  if (period <= 0) return;  // a stopped register: no step, the value holds
  if (rem >= period) {
    // Whole periods within the frame; the remainder is not carried over.
    const auto count = static_cast<unsigned __int128>(rem / period);
    const Run run = Clock(fcr, snz, count);
    fcr = run.fcr;
    val = run.total / static_cast<double>(count);
    phase = static_cast<std::int64_t>(rem % period);
    return;
  }
  const __int128 moved = static_cast<__int128>(phase) + rem;
  if (moved >= period) {
    phase = MNumeric::Saturate(moved - period);
    val = value();
  } else {
    phase = MNumeric::Saturate(moved);
  }
}

double MOscFcNoise::NextSample() {
  const double v = val;
  advance(kFrameClock);
  return v;
}

double MOscFcNoise::NextSampleOfs(std::int64_t ofs) {
  const double v = val;
  // A trial frame with the offset changes only the held value; the register
  // sequence itself is never moved by an offset.
  const std::int64_t savedFcr = fcr;
  const std::int64_t savedPhase = phase;
  advance(static_cast<__int128>(kFrameClock) + ofs);
  fcr = savedFcr;
  phase = savedPhase;
  NextSample();
  return v;
}

// NextSample frame by frame, with the variant chosen once for the block and
// the state kept in locals.
void MOscFcNoise::Samples(double* out, std::int64_t start, std::int64_t end) {
  if (start >= end) return;
  const std::int64_t period = freqShift;
  if (period <= 0) {  // a stopped register holds its value
    std::fill(out + start, out + end, val);
    return;
  }
  std::int64_t r = fcr;
  double v = val;
  const std::int64_t tap = snz;
  if (period <= kFrameClock) {
    // Every frame clocks the same number of whole periods and leaves the
    // same remainder as the phase.
    const std::int64_t count = kFrameClock / period;
    const auto steps = static_cast<unsigned __int128>(count);
    for (std::int64_t i = start; i < end; ++i) {
      out[i] = v;
      const Run run = Clock(r, tap, steps);
      r = run.fcr;
      v = run.total / static_cast<double>(count);
    }
    fcr = r;
    val = v;
    phase = kFrameClock % period;
    return;
  }
  // At most one register step per frame. A phase so large that adding a
  // frame would overflow takes the general step.
  constexpr std::int64_t kLastSafePhase = std::numeric_limits<std::int64_t>::max() - kFrameClock;
  std::int64_t ph = phase;
  std::int64_t i = start;
  if (period <= kLastSafePhase) {
    // The value holds until the frame whose clock reaches the period: each
    // stretch is one fill, then one step. (From a phase of 0 or more, ph +
    // n x frame clock stays below period + frame clock: no overflow.)
    while (i < end && ph >= 0 && ph <= kLastSafePhase) {
      const std::int64_t toStep = ph >= period ? 1 : (period - ph + kFrameClock - 1) / kFrameClock;
      const std::int64_t n = std::min(toStep, end - i);
      std::fill(out + i, out + i + n, v);
      i += n;
      ph += n * kFrameClock;
      if (n == toStep) {
        ph -= period;
        v = Step(r, tap);
      }
    }
  }
  for (; i < end; ++i) {
    out[i] = v;
    if (ph > kLastSafePhase) {
      fcr = r;
      val = v;
      phase = ph;
      advance(kFrameClock);
      r = fcr;
      v = val;
      ph = phase;
      continue;
    }
    const std::int64_t p = ph + kFrameClock;
    if (p >= period) {
      ph = p - period;
      v = Step(r, tap);
    } else {
      ph = p;
    }
  }
  fcr = r;
  val = v;
  phase = ph;
}

void MOscFcNoise::AddPhase(std::int64_t n) {
  const std::int64_t period = freqShift;
  if (period <= 0) return;
  const __int128 moved = static_cast<__int128>(phase) + static_cast<__int128>(n) * kFrameClock;
  if (moved < period) {
    phase = MNumeric::Saturate(moved);
    return;
  }
  const Run run = Clock(fcr, snz, static_cast<unsigned __int128>(moved / period));
  fcr = run.fcr;
  val = run.last;
  phase = static_cast<std::int64_t>(moved % period);
}

void MOscFcNoise::SetFrequency(double f) {
  if (!(f > 0.0)) {
    freqShift = 0;
    return;
  }
  freqShift = MNumeric::TruncSatPhase(kClockUnitsPerSecond / f);
}

void MOscFcNoise::SetNoiseFreq(std::int64_t n) {
  n = n < 0 ? 0 : (n >= kPeriodCount ? kPeriodCount - 1 : n);
  freqShift = kPeriods[static_cast<std::size_t>(n)] << kPeriodShift;
}

std::unique_ptr<MOscFcNoise> NewMOscFcNoise() {
  return std::make_unique<MOscFcNoise>();
}

}  // namespace orvello

// The common base of the oscillator modules: its defaults that are not inline.
#include "orvello/moscmod/MOscMod.h"

#include <cmath>

#include "orvello/mnumeric/MNumeric.h"

namespace orvello {

MOscMod::MOscMod() { MOscMod::SetFrequency(kDefaultFrequency); }

void MOscMod::AddPhase(std::int64_t n) {
  // Only the low 30 bits survive, so the product may wrap harmlessly.
  const std::uint64_t step = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(freqShift);
  phase = OffsetPhase(phase, static_cast<std::int64_t>(step));
}

void MOscMod::SamplesWithSyncIn(double* out, const bool* /*sync*/, std::int64_t start,
                                std::int64_t end) {
  Samples(out, start, end);
}

void MOscMod::SamplesWithSyncOut(double* out, bool* /*sync*/, std::int64_t start,
                                 std::int64_t end) {
  Samples(out, start, end);
}

void MOscMod::SetFrequency(double f) {
  frequency = f;
  freqShift = MNumeric::TruncSatPhase(f * kShiftPerHz);
}

}  // namespace orvello

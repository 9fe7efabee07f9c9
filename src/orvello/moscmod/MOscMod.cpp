#include "orvello/moscmod/MOscMod.h"

#include <cmath>

namespace orvello {

namespace {
constexpr double kShiftLimit = 4611686018427387904.0;  // 2^62
}  // namespace

MOscMod::MOscMod(IOscMod* owner) : owner_(owner) {
  SetFrequency(kDefaultFrequency);
}

std::int64_t MOscMod::Trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x >= kShiftLimit) return static_cast<std::int64_t>(kShiftLimit);
  if (x <= -kShiftLimit) return -static_cast<std::int64_t>(kShiftLimit);
  return static_cast<std::int64_t>(x);
}

void MOscMod::AddPhase(std::int64_t n) {
  // Only the low 30 bits survive, so the product may wrap harmlessly.
  const std::uint64_t step = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(freqShift);
  phase = OffsetPhase(phase, static_cast<std::int64_t>(step));
}

void MOscMod::SamplesWithSyncIn(double* out, const bool* /*sync*/, std::int64_t start,
                                std::int64_t end) {
  owner_->Samples(out, start, end);
}

void MOscMod::SamplesWithSyncOut(double* out, bool* /*sync*/, std::int64_t start,
                                 std::int64_t end) {
  owner_->Samples(out, start, end);
}

void MOscMod::SetFrequency(double f) {
  frequency = f;
  freqShift = Trunc(f * kShiftPerHz);
}

MOscMod NewMOscMod(IOscMod* owner) {
  return MOscMod(owner);
}

}  // namespace orvello

// White noise: its shared table and playback.
#include "orvello/moscmod/moscnoise/MOscNoise.h"

#include <mutex>

#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mrandom/MRandom.h"

namespace orvello {

namespace {
// Frames and steps for which c + frames x step cannot wrap 64 bits.
constexpr std::int64_t kDirectFrames = std::int64_t{1} << 22;
constexpr std::uint64_t kDirectStepLimit = std::uint64_t{1} << 40;
}  // namespace

std::array<double, MOscNoise::kTableSize> MOscNoise::table{};
std::atomic<bool> MOscNoise::built{false};

void MOscNoise::build() {
  static std::once_flag once;
  std::call_once(once, [] {
    MRandom::TableDoubles(table.data());
    for (double& r : table) r = (r + r) - 1;
    built.store(true, std::memory_order_release);
  });
}

MOscNoise::MOscNoise() {
  SetNoiseFreq(1.0);
  phase = 0;
  counter = 0;
  resetPhase = true;
}

void MOscNoise::AddPhase(std::int64_t n) {
  // Unsigned: the counter wraps like the per-frame step does.
  counter += static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(freqShift);
  phase = (phase + static_cast<std::int64_t>(counter >> kStepBits)) & kPositionMask;
  counter &= kCounterMask;
}

double MOscNoise::NextSampleOfs(std::int64_t ofs) {
  Boot();
  // Only the low 16 bits of phase + ofs * 2^14 matter, so wrapping is exact.
  const std::uint64_t at =
      static_cast<std::uint64_t>(phase) + (static_cast<std::uint64_t>(ofs) << kOffsetShift);
  const double v = table[static_cast<std::size_t>(at & static_cast<std::uint64_t>(kPositionMask))];
  advance();
  return v;
}

void MOscNoise::ResetPhase() {
  if (resetPhase) phase = 0;
}

void MOscNoise::Samples(double* out, std::int64_t start, std::int64_t end) {
  Boot();
  std::int64_t ph = phase & kPositionMask;
  std::uint64_t c = counter;
  const std::uint64_t fs = static_cast<std::uint64_t>(freqShift);
  if (c <= kCounterMask && fs <= kDirectStepLimit && end - start <= kDirectFrames) {
    // The position after k frames is the start plus the whole steps in
    // c + k x fs (no sum can wrap here), so no frame waits for the last.
    std::uint64_t total = c;
    for (std::int64_t i = start; i < end; ++i) {
      out[i] = table[static_cast<std::size_t>(
          (static_cast<std::uint64_t>(ph) + (total >> kStepBits)) & kPositionMask)];
      total += fs;
    }
    phase = static_cast<std::int64_t>((static_cast<std::uint64_t>(ph) + (total >> kStepBits)) &
                                      kPositionMask);
    counter = total & kCounterMask;
    return;
  }
  for (std::int64_t i = start; i < end; ++i) {
    out[i] = table[static_cast<std::size_t>(ph)];
    c += fs;
    ph = (ph + static_cast<std::int64_t>(c >> kStepBits)) & kPositionMask;
    c &= kCounterMask;
  }
  phase = ph;
  counter = c;
}

void MOscNoise::SetNoiseFreq(double x) {
  noiseFreq = x * kStepScale;
  freqShift = MNumeric::TruncSatPhase(x * kStepScale);
}

std::unique_ptr<MOscNoise> NewMOscNoise() {
  return std::make_unique<MOscNoise>();
}

}  // namespace orvello

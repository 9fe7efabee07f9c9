// Playing times as the "Total time" line shows them.
#include "orvello2wav/Duration.h"

#include "orvello/mnumeric/MUnits.h"
#include "orvello/session/TimePosition.h"

namespace orvello {

namespace {
constexpr std::uint64_t kMsPerSecond = MUnits::kMsPerSecond;
constexpr std::uint64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::uint64_t kMsPerHour = 60 * kMsPerMinute;
}  // namespace

std::string Duration::Format(std::int64_t ms) {
  // Without this case zero would reach the millisecond branch below and read 0ms.
  if (ms == 0) return "0s";
  const std::string sign = ms < 0 ? "-" : "";
  // Magnitude without overflow for the most negative value.
  const std::uint64_t d = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  if (d < kMsPerSecond) return sign + std::to_string(d) + "ms";

  std::string out = sign;
  // Each remainder drops the larger units first: 3750500 ms gives 1 hour, 150500 / 60000 = 2
  // minutes, 30500 / 1000 = 30 seconds and 500 ms, so 1h2m30.5s.
  const std::uint64_t hours = d / kMsPerHour;
  const std::uint64_t minutes = d % kMsPerHour / kMsPerMinute;
  const std::uint64_t seconds = d % kMsPerMinute / kMsPerSecond;
  std::uint64_t millis = d % kMsPerSecond;
  if (hours > 0) out += std::to_string(hours) + "h";
  // Minutes appear even when 0 once hours do, so no unit is skipped in between.
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  out += std::to_string(seconds);
  if (millis > 0) {
    std::string fraction = std::to_string(millis);
    // The padding keeps the place value: 50 becomes 050, then 05 without its trailing zero, so
    // 1050 ms reads 1.05s. As millis is not 0, the stripping stops at a nonzero digit.
    fraction.insert(0, 3 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
  return out + "s";
}

std::string Duration::Loop(const PieceLoop& loop, std::int64_t passes, std::int64_t fadeFrames,
                           std::int64_t totalMSec) {
  const std::int64_t intro = TimePosition::MSecOf(loop.startFrame);
  const std::string parts =
      "intro " + Format(intro) + ", loop " + Format(TimePosition::MSecOf(loop.passFrames));
  // An endless loop returns before EndFrame is asked, and totalMSec goes unused.
  if (passes <= 0) return "until stopped (" + parts + ")";
  const std::int64_t music = TimePosition::MSecOf(loop.EndFrame(passes));
  // The tail is what the total leaves after the last pass: 107500 - 105000 ms reads tail 2.5s.
  const std::string end = fadeFrames > 0 ? "fade " + Format(TimePosition::MSecOf(fadeFrames))
                                         : "tail " + Format(totalMSec - music);
  return Format(totalMSec) + " (" + parts + " x " + std::to_string(passes) + ", " + end + ")";
}

}  // namespace orvello

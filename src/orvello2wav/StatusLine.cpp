// The position line that playback keeps up to date.
#include "orvello2wav/StatusLine.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "orvello/mnumeric/MUnits.h"
#include "orvello/session/MusicalTime.h"

namespace orvello {

namespace {
// Builds the complete line on each call and sends it to the console only if it differs from the
// last text sent, which is kept between calls.
constexpr std::int64_t kMsPerSecond = MUnits::kMsPerSecond;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 3600;
}  // namespace

StatusLine::StatusLine(Console c, bool e, std::int64_t total, TickAt t)
    : console(std::move(c)),
      enabled(e),
      totalMSec(std::max<std::int64_t>(total, 0)),
      tickAt(std::move(t)) {}

// Negative times count as 0. For 3725000 ms, s is 3725, giving 1 hour, 125 / 60 = 2 minutes and 5
// seconds: "1:02:05".
std::string StatusLine::Clock(std::int64_t ms) {
  const std::int64_t s = std::max<std::int64_t>(ms, 0) / kMsPerSecond;
  const long long hours = s / kSecondsPerHour;
  const long long minutes = s % kSecondsPerHour / kSecondsPerMinute;
  const long long seconds = s % kSecondsPerMinute;
  std::array<char, 32> text{};
  if (hours > 0) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", hours, minutes, seconds);
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld", minutes, seconds);
  }
  return text.data();
}

void StatusLine::Show(std::int64_t positionMSec, const std::string& count) {
  if (!enabled) return;
  const std::int64_t at = std::min(positionMSec, totalMSec);
  std::string text = Clock(at) + " / " + Clock(totalMSec);
  // Looked up at the clamped time, so bar and beat stop together with the clock.
  if (tickAt) text += "  " + MusicalTime::Place(tickAt(at));
  if (!count.empty()) text += "  " + count;
  if (text == shown) return;
  shown = text;
  console("\r" + text);
}

void StatusLine::End() {
  // Without a line on show there is nothing to end, so a disabled line or a second call prints no
  // newline.
  if (shown.empty()) return;
  console("\n");
  shown.clear();
}

}  // namespace orvello

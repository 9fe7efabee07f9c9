// Peak levels in dBFS and the clipped-sample count.
#include "orvello/session/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvello {

namespace {
constexpr double kFullScale = 32767.0;
constexpr double kDecibelsPerDecade = 20.0;
}  // namespace

bool LevelMeter::Block(const PcmBlock& block) {
  for (std::int64_t f = 0; f < block.frames; ++f) {
    for (std::size_t c = 0; c < peak.size(); ++c) {
      const std::int64_t s = block.samples[static_cast<std::size_t>(f) * peak.size() + c];
      peak[c] = std::max(peak[c], s < 0 ? -s : s);
    }
  }
  clipped += block.clipped;
  return true;
}

std::string LevelMeter::Dbfs(std::int64_t p) {
  if (p <= 0) return "-inf";
  const double db = std::min(0.0, kDecibelsPerDecade * std::log10(static_cast<double>(p) / kFullScale));
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", db);
  return text;
}

std::string LevelMeter::Summary() const {
  std::string out = "peak " + Dbfs(peak[0]) + " dBFS left, " + Dbfs(peak[1]) + " dBFS right";
  if (clipped > 0) {
    out += ", " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") + " clipped";
  }
  return out;
}

}  // namespace orvello

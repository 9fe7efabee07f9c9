// Peak levels in dBFS and the clipped-sample count.
#include "orvello/session/LevelMeter.h"

#include <algorithm>
#include <cstdio>

#include "orvello/mmath/MMath.h"
#include "orvello/session/PcmConverter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvello {

namespace {
constexpr double kDecibelsPerDecade = 20.0;
}  // namespace

bool LevelMeter::Block(const PcmBlock& block) {
  const std::int16_t* samples = block.samples;
  const std::int64_t count = block.frames * static_cast<std::int64_t>(peak.size());
  std::int64_t i = 0;
#if defined(__SSE2__)
  static_assert(SessionPlan::Channels == 2, "the vector path keeps left and right in alternate lanes");
  // Eight samples at a time: the magnitude as an unsigned 16-bit value
  // (|-32768| is 0x8000), the running maximum by saturating subtraction;
  // even lanes hold the left channel, odd lanes the right.
  __m128i most = _mm_setzero_si128();
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    const __m128i sign = _mm_srai_epi16(s, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(s, sign), sign);
    most = _mm_add_epi16(_mm_subs_epu16(magnitude, most), most);
  }
  alignas(16) std::uint16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), most);
  for (std::size_t k = 0; k < 8; ++k) {
    peak[k % 2] = std::max<std::int64_t>(peak[k % 2], lanes[k]);
  }
#endif
  for (; i < count; ++i) {
    const std::int64_t s = samples[i];
    std::int64_t& p = peak[static_cast<std::size_t>(i) % peak.size()];
    p = std::max(p, s < 0 ? -s : s);
  }
  // The first clipped sample is looked for in the block that holds it only.
  if (block.clipped > 0 && clipped == 0 && block.source != nullptr) {
    for (std::int64_t s = 0; s < count; ++s) {
      if (PcmConverter::Clips(block.source[s])) {
        firstClipped = frames + s / SessionPlan::Channels;
        break;
      }
    }
  }
  clipped += block.clipped;
  frames += block.frames;
  return true;
}

std::string LevelMeter::Dbfs(std::int64_t p) {
  if (p <= 0) return "-inf";
  const double db = std::min(
      0.0, kDecibelsPerDecade * MMath::Log10(static_cast<double>(p) / PcmConverter::kScale));
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", db);
  return text;
}

std::string LevelMeter::Summary(const std::function<std::string(std::int64_t)>& placeOf) const {
  std::string out = "peak " + Dbfs(peak[0]) + " dBFS left, " + Dbfs(peak[1]) + " dBFS right";
  if (clipped > 0) {
    out += ", " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") + " clipped";
  }
  if (firstClipped && placeOf) out += ", the first at " + placeOf(*firstClipped);
  return out;
}

}  // namespace orvello

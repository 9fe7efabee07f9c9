// The run-length origin map of a rewritten text.
#include "orvello/mml/MMLOriginMap.h"

#include <algorithm>
#include <limits>

namespace orvello {

namespace {

// Offsets are stored in 32 bits, so later positions stop at this value instead of wrapping to
// small ones.
constexpr std::int64_t kMaxPos = std::numeric_limits<std::uint32_t>::max();

MMLOrigin advanced(MMLOrigin o, std::int64_t by) {
  o.pos = static_cast<std::uint32_t>(std::min(kMaxPos, static_cast<std::int64_t>(o.pos) + by));
  return o;
}

}  // namespace

MMLOriginMap MMLOriginMap::Identity(std::int64_t size) {
  MMLOriginMap m;
  m.Append(MMLOrigin{}, size);
  return m;
}

// Needs at least one run. In-order lookups are answered by the hinted run or the one after it; a
// jump falls back to binary search.
std::size_t MMLOriginMap::runIndex(std::int64_t i) const {
  const auto fits = [this, i](std::size_t k) {
    return k < runs.size() && runs[k].at <= i && (k + 1 == runs.size() || runs[k + 1].at > i);
  };
  if (fits(hint)) return hint;
  if (fits(hint + 1)) return ++hint;
  // Finds the first run starting after i, so the run before it covers i: with runs at 0, 5 and 9,
  // i = 7 finds index 2 and gives 1.
  const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                   [](std::int64_t v, const Run& r) { return v < r.at; });
  hint = it == runs.begin() ? 0 : static_cast<std::size_t>(it - runs.begin()) - 1;
  return hint;
}

MMLOrigin MMLOriginMap::At(std::int64_t i) const {
  if (runs.empty()) return MMLOrigin{};
  i = std::clamp<std::int64_t>(i, 0, size - 1);
  const Run& r = runs[runIndex(i)];
  return advanced(r.from, i - r.at);
}

void MMLOriginMap::AppendFrom(const MMLOriginMap& src, std::int64_t from, std::int64_t n) {
  if (n <= 0 || src.runs.empty()) return;
  from = std::clamp<std::int64_t>(from, 0, src.size);
  n = std::min(n, src.size - from);
  while (n > 0) {
    const std::size_t k = src.runIndex(from);
    const Run& r = src.runs[k];
    const std::int64_t end = k + 1 < src.runs.size() ? src.runs[k + 1].at : src.size;
    // Each turn takes no more than the rest of one source run, because origins are consecutive
    // only within a run.
    const std::int64_t take = std::min(n, end - from);
    Append(advanced(r.from, from - r.at), take);
    from += take;
    n -= take;
  }
}

void MMLOriginMap::Truncate(std::int64_t n) {
  n = std::max<std::int64_t>(0, n);
  if (n >= size) return;
  while (!runs.empty() && runs.back().at >= n) runs.pop_back();
  // Runs store no length, so lowering size is what shortens the last run kept.
  size = runs.empty() ? 0 : n;
  hint = 0;
}

}  // namespace orvello

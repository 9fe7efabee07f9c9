// The lanes a track's voices add into, and their ordered sums.
#include "orvello/ichannel/MLanes.h"

#include <algorithm>

namespace orvello {

MLanes::MLanes(std::int64_t frames) : laneFrames(std::max<std::int64_t>(frames, 0)) {}

MLanes MLanes::Over(double* samples, std::int64_t origin) {
  MLanes l;
  l.callerSamples = samples;
  l.firstFrame = origin;
  return l;
}

double* MLanes::Lane(std::size_t k) {
  if (callerSamples != nullptr) return callerSamples;
  while (lanes.size() <= k) {
    // Written through once as it is made: a fresh page read first maps the
    // shared zero page, and the first write then copies it and flushes the
    // TLB of every core the process runs on, stalling all the tracks that
    // render side by side.
    MZeroBuffer<double>& lane = lanes.emplace_back(static_cast<std::size_t>(laneFrames * 2));
    std::fill(lane.data(), lane.data() + lane.size(), 0.0);
  }
  used = std::max(used, k + 1);
  return lanes[k].data();
}

void MLanes::Zero(std::int64_t from, std::int64_t to) {
  const std::int64_t at = 2 * firstFrame;
  for (std::size_t k = 0; k < used; ++k) {
    std::fill(lanes[k].data() + (from - at), lanes[k].data() + (to - at), 0.0);
  }
}

void MLanes::AddInto(double* out, std::int64_t from, std::int64_t to) const {
  const std::int64_t at = 2 * firstFrame;
  const std::int64_t n = to - from;
  for (std::size_t k = 0; k < used; ++k) {
    const double* lane = lanes[k].data() + (from - at);
    for (std::int64_t i = 0; i < n; ++i) out[i] += lane[i];
  }
}

void MLanes::SumInto(double* out, std::int64_t from, std::int64_t to) const {
  std::fill(out, out + (to - from), 0.0);
  AddInto(out, from, to);
}

}  // namespace orvello

// The lanes a track's voices add into, and their ordered sums.
#include "orvello/ichannel/MLanes.h"

#include <algorithm>

namespace orvello {

MLanes::MLanes(std::int64_t frames) : laneFrames(std::max<std::int64_t>(frames, 0)) {}

MLanes MLanes::Over(double* samples) {
  MLanes l;
  l.callerSamples = samples;
  return l;
}

double* MLanes::Lane(std::size_t k) {
  if (callerSamples != nullptr) return callerSamples;
  while (lanes.size() <= k) lanes.emplace_back(static_cast<std::size_t>(laneFrames * 2));
  used = std::max(used, k + 1);
  return lanes[k].data();
}

void MLanes::Zero(std::int64_t from, std::int64_t to) {
  for (std::size_t k = 0; k < used; ++k) std::fill(lanes[k].data() + from, lanes[k].data() + to, 0.0);
}

void MLanes::AddInto(double* mix, std::int64_t from, std::int64_t to) const {
  for (std::size_t k = 0; k < used; ++k) {
    const double* lane = lanes[k].data();
    for (std::int64_t i = from; i < to; ++i) mix[i] += lane[i];
  }
}

void MLanes::SumInto(double* out, std::int64_t from, std::int64_t to) const {
  std::fill(out + from, out + to, 0.0);
  AddInto(out, from, to);
}

}  // namespace orvello

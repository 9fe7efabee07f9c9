// The lanes a track's voices add into, and their ordered sums.
#include "orvello/ichannel/MLanes.h"

#include <algorithm>

namespace orvello {

MLanes::MLanes(std::int64_t frames) : frames_(std::max<std::int64_t>(frames, 0)) {}

MLanes MLanes::Over(double* samples) {
  MLanes l;
  l.over_ = samples;
  return l;
}

double* MLanes::Lane(std::size_t k) {
  if (over_ != nullptr) return over_;
  while (lanes_.size() <= k) lanes_.emplace_back(static_cast<std::size_t>(frames_ * 2));
  used_ = std::max(used_, k + 1);
  return lanes_[k].data();
}

void MLanes::Zero(std::int64_t from, std::int64_t to) {
  for (std::size_t k = 0; k < used_; ++k) std::fill(lanes_[k].data() + from, lanes_[k].data() + to, 0.0);
}

void MLanes::AddInto(double* mix, std::int64_t from, std::int64_t to) const {
  for (std::size_t k = 0; k < used_; ++k) {
    const double* lane = lanes_[k].data();
    for (std::int64_t i = from; i < to; ++i) mix[i] += lane[i];
  }
}

void MLanes::SumInto(double* out, std::int64_t from, std::int64_t to) const {
  std::fill(out + from, out + to, 0.0);
  AddInto(out, from, to);
}

}  // namespace orvello

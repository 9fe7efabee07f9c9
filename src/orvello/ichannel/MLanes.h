// The lanes one track's voices add their output into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace orvello {

// Where the voices of one track add their interleaved stereo output.
//
// A mix is a sum taken in a fixed order, and floating-point sums do not
// regroup: adding two voices of a track into a buffer of its own and that
// buffer into the mix, m + (a + b), is not (m + a) + b, the order in which
// the voices used to add into one running mix. So each voice sounding at a
// frame adds into a lane of its own: the k-th sounding voice into lane k,
// where it is the only value, exactly itself. Adding the lanes into the mix
// one after another, track after track, repeats the old sums term for term.
// A lane without a voice at a frame holds +0.0, and adding +0.0 changes no
// running sum that starts at +0.0 (such a sum is never -0.0).
//
// Lanes may hold a window of the buffer: frames origin .. origin + frames,
// so that tracks rendered side by side keep only the slice in hand, small
// enough to stay in the cache. Lane(k) points at frame origin; a voice
// writes frame f at 2 * (f - Origin()).
//
// A set made over a caller's buffer hands out that one buffer for every
// lane: the voices then add into it in place.
class MLanes {
 public:
  // Lanes of their own, each of frames stereo frames, made when first used.
  explicit MLanes(std::int64_t frames);
  // Every lane is samples, which the caller owns and which hold the frames
  // from origin.
  static MLanes Over(double* samples, std::int64_t origin = 0);

  MLanes(MLanes&&) = default;
  MLanes& operator=(MLanes&&) = default;

  // Lane k from frame Origin(), made on first use; it counts as used until
  // Restart.
  double* Lane(std::size_t k);
  // The first frame the lanes hold.
  std::int64_t Origin() const { return firstFrame; }
  // Lanes handed out since the last Restart (own lanes only).
  std::size_t Used() const { return used; }
  // Counts no lane as used, the lanes now holding the frames from origin.
  // They must be zero: new, or zeroed by Zero over their whole length since
  // they were last written.
  void Restart(std::int64_t origin = 0) {
    used = 0;
    firstFrame = origin;
  }
  // Below, samples from .. to count interleaved from frame 0 of the buffer
  // and lie inside the window the lanes hold.
  // Zeroes samples from .. to of the used lanes (once the mix has them).
  void Zero(std::int64_t from, std::int64_t to);
  // out[i - from] += lane 0 [i], then lane 1 [i], ... for samples from ..
  // to: out holds the range, not the whole buffer.
  void AddInto(double* out, std::int64_t from, std::int64_t to) const;
  // out[i - from] = the lanes' sum from 0 in lane order, for samples from
  // .. to: the track's part alone.
  void SumInto(double* out, std::int64_t from, std::int64_t to) const;

 private:
  MLanes() = default;
  std::int64_t laneFrames = 0;
  std::int64_t firstFrame = 0;
  double* callerSamples = nullptr;
  std::vector<MZeroBuffer<double>> lanes;
  std::size_t used = 0;
};

}  // namespace orvello

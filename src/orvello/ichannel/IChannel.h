// What a track does to its voice: the channel interface.
#pragma once

#include <cstdint>

#include "orvello/ichannel/MChannelOperations.h"

namespace orvello {

class MLanes;

// What a track does to its voice: one member per operation of the table
// (MChannelOperations.h), and rendering. Implemented by the monophonic
// MChannel and the polyphonic MPolyChannel. Sample buffers are interleaved
// stereo doubles.
class IChannel {
 public:
  virtual ~IChannel() = default;

#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...) \
  virtual void method(ORVELLO_CHANNEL_PARAMETERS(__VA_ARGS__)) = 0;
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION

  // Renders frames start .. min(start + count, end) and adds them into the
  // lanes, the k-th sounding voice into lane k (or into a pipe). work is the
  // rendering thread's scratch buffer, which holds the frames the lanes hold
  // (from out.Origin(), through the last frame rendered); nothing in it
  // outlives the call.
  virtual void Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
                       std::int64_t count) = 0;
};

}  // namespace orvello

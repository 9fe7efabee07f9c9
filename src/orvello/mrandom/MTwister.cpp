// The 32-bit Mersenne Twister (MT19937), written out so that its state can start from a constant.
#include "orvello/mrandom/MTwister.h"

namespace orvello {

namespace {
constexpr std::size_t kShift = 397;  // the word each new word takes the most from
constexpr std::uint32_t kSeedFactor = 1812433253u;
constexpr std::uint32_t kUpperBit = 0x80000000u;
constexpr std::uint32_t kLowerBits = 0x7fffffffu;
constexpr std::uint32_t kTwistXor = 0x9908b0dfu;

constexpr std::uint32_t mixed(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
  const std::uint32_t y = (upper & kUpperBit) | (lower & kLowerBits);
  return far ^ (y >> 1) ^ ((y & 1u) != 0 ? kTwistXor : 0u);
}
}  // namespace

MTwister::MTwister(std::uint32_t seed) : state{}, next(kStateWords) {
  state[0] = seed;
  for (std::size_t k = 1; k < kStateWords; ++k) {
    state[k] = kSeedFactor * (state[k - 1] ^ (state[k - 1] >> 30)) + static_cast<std::uint32_t>(k);
  }
}

void MTwister::twist() {
  // Three runs, so that no index wraps inside a loop.
  constexpr std::size_t kFirst = kStateWords - kShift;
  std::size_t k = 0;
  for (; k < kFirst; ++k) state[k] = mixed(state[k], state[k + 1], state[k + kShift]);
  for (; k < kStateWords - 1; ++k) state[k] = mixed(state[k], state[k + 1], state[k - kFirst]);
  state[k] = mixed(state[k], state[0], state[kShift - 1]);
  next = 0;
}

}  // namespace orvello

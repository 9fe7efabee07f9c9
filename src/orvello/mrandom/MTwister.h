// The 32-bit Mersenne Twister (MT19937), written out so that its state can start from a constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvello {

// The outputs are those of std::mt19937 for the same seed. Unlike it, the
// generator can be made from a saved state at no cost: the program's random
// source starts where a known number of draws has left it.
class MTwister {
 public:
  static constexpr std::size_t kStateWords = 624;
  using State = std::array<std::uint32_t, kStateWords>;

  explicit MTwister(std::uint32_t seed);
  // The state after index outputs of the block state holds (index 624: the
  // block is used up; the next output twists first).
  constexpr MTwister(const State& words, std::size_t index) : state(words), next(index) {}

  std::uint32_t operator()() {
    if (next == kStateWords) twist();
    return temper(state[next++]);
  }

  bool operator==(const MTwister&) const = default;

 private:
  static constexpr std::uint32_t temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }
  // The next block of 624 words from this one.
  void twist();

  State state;
  std::size_t next;
};

}  // namespace orvello

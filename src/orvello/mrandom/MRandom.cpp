// The program's one pseudo-random source.
#include "orvello/mrandom/MRandom.h"

namespace orvello {

namespace {
constexpr std::uint32_t kDefaultSeed = 5489;
constexpr double kTwoTo26 = 67108864.0;
constexpr double kTwoTo53 = 9007199254740992.0;
}  // namespace

std::mt19937& MRandom::engine() {
  static std::mt19937 gen(kDefaultSeed);
  return gen;
}

std::mt19937& MRandom::afterTables() {
  static std::mt19937 gen(kDefaultSeed);
  return gen;
}

std::uint64_t MRandom::drawn = 0;
std::uint64_t MRandom::reserved = 0;

std::uint32_t MRandom::NextRaw() {
  ++drawn;
  return static_cast<std::uint32_t>(engine()());
}

double MRandom::NextDouble() {
  const std::uint32_t a = NextRaw();
  const std::uint32_t b = NextRaw();
  return (static_cast<double>(a >> 5) * kTwoTo26 + static_cast<double>(b >> 6)) / kTwoTo53;
}

std::int64_t MRandom::NextInt15() { return static_cast<std::int64_t>(NextRaw() >> 17); }

void MRandom::MarkTableDraws() {
  reserved = drawn;
  afterTables() = engine();
}

// The same state as seeding anew and discarding the tables' draws: the
// generator is only ever seeded with the default seed.
void MRandom::Reset() {
  engine() = afterTables();
  drawn = reserved;
}

}  // namespace orvello

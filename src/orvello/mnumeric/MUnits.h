// The engine's units: sample rate, ticks of a note, bytes of the PCM output.
#pragma once

#include <cstdint>

namespace orvello {

class MUnits {
 public:
  static constexpr std::int64_t kSampleRate = 44100;  // frames per second
  static constexpr std::int64_t kOutputChannels = 2;  // stereo
  static constexpr std::int64_t kBytesPerSample = 2;  // 16-bit PCM
  static constexpr std::int64_t kBytesPerFrame = kOutputChannels * kBytesPerSample;
  static constexpr std::int64_t kBytesPerSecond = kSampleRate * kBytesPerFrame;  // 176400
  static constexpr std::int64_t kTicksPerQuarter = 96;
  static constexpr std::int64_t kTicksPerWhole = 4 * kTicksPerQuarter;  // 384
  static constexpr std::int64_t kMsPerSecond = 1000;
};

}  // namespace orvello

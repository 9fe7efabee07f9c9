// How much a session delivers for a piece: the expected-bytes rule and the frame cap.
#pragma once

#include <cstdint>

#include "orvello/mnumeric/MUnits.h"

namespace orvello {

// A piece is rendered in chunks of 8192 stereo frames until the 16-bit bytes
// delivered exceed its playing time and a millisecond,
// (totalMSec x 176400 + 176400) / 1000, or until the cap.
class SessionPlan {
 public:
  static constexpr std::int64_t SampleRate = MUnits::kSampleRate;
  static constexpr std::int64_t Channels = MUnits::kOutputChannels;
  static constexpr std::int64_t BytesPerSample = MUnits::kBytesPerSample;
  static constexpr std::int64_t BytesPerFrame = MUnits::kBytesPerFrame;
  static constexpr std::int64_t BytesPerSecond = MUnits::kBytesPerSecond;
  static constexpr std::int64_t ChunkFrames = 8192;
  static constexpr std::int64_t ChunkBytes = ChunkFrames * BytesPerFrame;
  // The longest recording a WAV file can describe: its size fields are 32
  // bits and hold the data bytes plus 36. A whole number of chunks.
  static constexpr std::int64_t MaxFrames =
      (std::int64_t{0xFFFFFFFF} - 36) / ChunkBytes * ChunkBytes / BytesPerFrame;

  // The plan for a piece of totalMSec, at most maxFrames (rounded down to
  // whole chunks; negative counts as 0).
  static SessionPlan For(std::int64_t totalMSec, std::int64_t maxFrames = MaxFrames);
  // (totalMSec x 176400 + 176400) / 1000, truncating, computed without
  // overflow and held to the 64-bit range. Negative: no data at all.
  static std::int64_t ExpectedBytes(std::int64_t totalMSec);

  // True once deliveredFrames say the piece is complete.
  bool Complete(std::int64_t deliveredFrames) const;
  // The progress shown before the next chunk: delivered bytes in percent of
  // the expected ones (of the cap's, for a piece longer than that); 100 for
  // a piece too short to expect any.
  std::int64_t Percent(std::int64_t deliveredFrames) const;

  std::int64_t totalMSec = 0;
  std::int64_t expectedBytes = 0;
  std::int64_t maxChunks = 0;
  // What a run that is not interrupted delivers: the smallest whole number
  // of chunks above expectedBytes (none when it is negative), or the cap.
  std::int64_t finalFrames = 0;
  std::int64_t FinalBytes() const { return finalFrames * BytesPerFrame; }
};

}  // namespace orvello

// Times on the command line ("12.5", "1:02.5") as frame positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvello {

class TimePosition {
 public:
  // Seconds with an optional decimal fraction ("12.5"), or minutes and
  // seconds ("1:02.5"), or hours, minutes and seconds ("1:02:03"); the
  // seconds after a colon below 60. The frame is round(t x 44100), a half
  // rounding up, computed from the decimal digits exactly. On a malformed
  // time returns nothing and sets error.
  static std::optional<std::int64_t> ParseFrames(std::string_view text, std::string& error);
  // A frame position for messages, as m:ss.sss ("1:02.500").
  static std::string Format(std::int64_t frame);
  // The frame nearest to msec, and the millisecond a frame falls in.
  static std::int64_t FrameAt(double msec);
  static std::int64_t MSecOf(std::int64_t frame);
};

}  // namespace orvello

// The position line that playback keeps up to date.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvello {

// "0:12 / 1:05  bar 7 beat 1": the position heard and the piece's length,
// then the bar and beat heard, rewritten in place (carriage return)
// whenever what it shows changes.
class StatusLine {
 public:
  using Console = std::function<void(const std::string&)>;
  // The tick sounding at a millisecond of the piece.
  using TickAt = std::function<std::int64_t(std::int64_t msec)>;

  // A disabled line shows nothing (standard error is not a terminal).
  // Without tickAt the line shows the times only.
  StatusLine(Console console, bool enabled, std::int64_t totalMSec, TickAt tickAt = {});

  // The position, clamped to the length: the silent tail after the piece
  // plays too, but the piece is over. A count ("pass 3 of 4") goes after
  // the bar and beat.
  void Show(std::int64_t positionMSec, const std::string& count = "");
  // Ends the line, so that what is printed next starts a line of its own.
  void End();

  // "m:ss", or "h:mm:ss" from an hour on; seconds rounded down.
  static std::string Clock(std::int64_t ms);

 private:
  Console console;
  bool enabled;
  std::int64_t totalMSec;
  TickAt tickAt;
  std::string shown;
};

}  // namespace orvello

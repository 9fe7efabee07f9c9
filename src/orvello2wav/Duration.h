// Playing times as the "Total time" line shows them.
#pragma once

#include <cstdint>
#include <string>

#include "orvello/piece/PieceLoop.h"

namespace orvello {

// Playing times as the "Total time" line shows them: 0s, 250ms, 1.5s,
// 1m2.5s, 1h0m0s.
class Duration {
 public:
  static std::string Format(std::int64_t ms);
  // The playing time of a render of a piece with a loop, with its parts:
  // "1m45s (intro 12s, loop 31s x 3, fade 8s)" (the tail instead of a fade
  // where there is none), or "until stopped (intro 12s, loop 31s)" for a
  // loop played for ever (passes 0).
  static std::string Loop(const PieceLoop& loop, std::int64_t passes, std::int64_t fadeFrames,
                          std::int64_t totalMSec);
};

}  // namespace orvello

// Playing times as the "Total time" line shows them.
#pragma once

#include <cstdint>
#include <string>

namespace orvello {

// Playing times as the "Total time" line shows them: 0s, 250ms, 1.5s,
// 1m2.5s, 1h0m0s.
class Duration {
 public:
  static std::string Format(std::int64_t ms);
};

}  // namespace orvello

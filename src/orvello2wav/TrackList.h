// The music tracks an option names, as "1,3-4".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvello {

class TrackList {
 public:
  // Numbers from 1 (the first ";"-part, as the warnings count), ranges
  // inclusive, separated by commas. On a malformed list returns nothing and
  // sets error to what is wrong.
  static std::optional<TrackList> Parse(std::string_view text, std::string& error);

  bool Contains(int track) const;
  int Highest() const { return numbers.empty() ? 0 : numbers.back(); }

  // Ascending, each once.
  std::vector<int> numbers;
};

}  // namespace orvello

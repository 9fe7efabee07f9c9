#pragma once

#include <cstdint>
#include <string>

namespace orvello {

// The compiler's fixed warning messages. A "%s" in a text takes a detail.
class MWarning {
 public:
  static constexpr std::int64_t UnknownCommand = 0;
  static constexpr std::int64_t UnclosedRepeat = 1;
  static constexpr std::int64_t UnopenedComment = 2;
  static constexpr std::int64_t UnclosedComment = 3;
  static constexpr std::int64_t RecursiveMacro = 4;
  static constexpr std::int64_t UnclosedArgQuote = 5;
  static constexpr std::int64_t UnclosedGroup = 6;
  static constexpr std::int64_t UnopenedGroup = 7;
  static constexpr std::int64_t BadMacroName = 8;
  static constexpr std::int64_t Count = 9;

  // The message text of index; an empty text for an index outside the table.
  static std::string GetString(std::int64_t index);
};

}  // namespace orvello

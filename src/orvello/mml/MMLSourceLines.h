#pragma once
// Lines and columns of the compiler's input text.

#include <cstdint>
#include <string>
#include <vector>

namespace orvello {

// Turns a byte offset of the input into a line and a column, both from 1; a
// column counts characters (UTF-8 code points; a tab is one).
class MMLSourceLines {
 public:
  struct Position {
    std::int64_t line = 0;
    std::int64_t column = 0;
  };

  void Reset(const std::string& text);
  Position At(std::int64_t pos) const;
  // Whether the bytes [from, to) are only blanks of one line (blank, tab,
  // form feed, carriage return, U+3000); true when there are none.
  bool BlanksBetween(std::int64_t from, std::int64_t to) const;

 private:
  std::string text;
  std::vector<std::int64_t> lineStarts{0};
};

}  // namespace orvello

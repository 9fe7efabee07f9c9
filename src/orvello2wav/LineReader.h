#pragma once

#include <cstdio>
#include <string>

namespace orvello {

// Reads the whole MML text: every line followed by "\n" (one "\r" before the
// line end dropped; a last line without "\n" still counts).
class LineReader {
 public:
  static constexpr std::size_t MaxLine = 65535;

  // Stops at the end of input, at a read error or at a line longer than
  // MaxLine bytes; then error holds the reason (empty at the end of input)
  // and the result holds the lines read before.
  static std::string ReadAll(std::FILE* in, std::string& error);
};

}  // namespace orvello

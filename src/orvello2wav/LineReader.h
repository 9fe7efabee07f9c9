// Reading the MML text line by line.
#pragma once

#include <cstdio>
#include <string>

namespace orvello {

// Reads the whole MML text: every line followed by "\n" (one "\r" before the
// line end dropped; a last line without "\n" still counts).
class LineReader {
 public:
  static constexpr std::size_t MaxLine = 65535;

  // The text of a read error begins with this.
  static constexpr const char* ReadErrorPrefix = "read: ";

  // Stops at the end of input, at a read error or at a line longer than
  // MaxLine bytes; then error holds the reason (empty at the end of input)
  // and the result holds the lines read before. head, when given, receives
  // the input's first bytes as they were read (up to 64 KiB).
  static std::string ReadAll(std::FILE* in, std::string& error, std::string* head = nullptr);
  static bool IsReadError(const std::string& error);
};

}  // namespace orvello

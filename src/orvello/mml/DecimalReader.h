#pragma once

// Reading a checked decimal text ("12", "1.5", ".5", "3e-2", no sign) as the nearest double.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvello {

// The library's floating-point from_chars where it has one; libc++ 14 (the
// WebAssembly build) has none, and strtod there gives the same correctly
// rounded double. Both report a value beyond the double range (infinite, or
// zero from nonzero digits) as out of range.
class DecimalReader {
 public:
  // False when the value is out of range or the text is not all read.
  static bool Read(std::string_view text, double& value) {
#if defined(__cpp_lib_to_chars)
    return ReadFromChars(text, value);
#else
    return ReadStrtod(text, value);
#endif
  }

#if defined(__cpp_lib_to_chars)
  static bool ReadFromChars(std::string_view text, double& value) {
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    return ec == std::errc() && end == last;
  }
#endif

  static bool ReadStrtod(std::string_view text, double& value) {
    if (text.empty()) return false;
    const std::string copy(text);  // strtod needs the terminating zero
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    bool nonzero = false;
    for (const char c : copy) {
      if (c == 'e' || c == 'E') break;
      nonzero = nonzero || (c >= '1' && c <= '9');
    }
    return std::isfinite(value) && !(value == 0.0 && nonzero);
  }
};

}  // namespace orvello

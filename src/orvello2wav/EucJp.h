// Warnings for consoles that use EUC-JP.
#pragma once

#include <string>

namespace orvello {

// Warnings for consoles that use EUC-JP.
class EucJp {
 public:
  // True when LANG names EUC-JP ("eucJP" or "EUC-JP" anywhere, case as given).
  static bool Wanted(const char* lang);
  // UTF-8 to EUC-JP. On failure returns false with the converter's error
  // text in error and out unchanged.
  static bool Convert(const std::string& utf8, std::string& out, std::string& error);
};

}  // namespace orvello

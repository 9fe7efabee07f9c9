// The engine's process-wide log hook.
#pragma once

#include <functional>
#include <string>

namespace orvello {

// Process-wide log hook for messages of the engine (not warnings of the
// piece). The front end installs its date-time logger; the default writes the
// line to standard error.
class MLog {
 public:
  using Func = std::function<void(const std::string&)>;

  // Installs f; an empty f restores the default.
  static void SetFunc(Func f);
  // Writes one line (without its line end) through the hook.
  static void Print(const std::string& line);
};

}  // namespace orvello

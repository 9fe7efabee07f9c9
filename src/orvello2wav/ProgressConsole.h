// The progress line on the console: percentages, " done." and the line end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "orvello/session/SessionSink.h"

namespace orvello {

// Shows " 42%\r" whenever the percentage changes, " done.\n" when the piece
// is complete, and ends the line when a run stops early after showing any.
class ProgressConsole : public SessionSink {
 public:
  using Console = std::function<void(const std::string&)>;

  explicit ProgressConsole(Console console);

  bool Block(const PcmBlock& block) override;
  void Progress(std::int64_t percent) override;
  void End(const SessionResult& result) override;

 private:
  Console console;
  bool shown = false;
};

}  // namespace orvello

// The progress line.
#include "orvello2wav/ProgressConsole.h"

#include <array>
#include <cstdio>

namespace orvello {

// Writes percentages over one another on a single console line and closes that line according to
// the outcome. It only watches the render: Block returns true and so does not ask for a stop.
ProgressConsole::ProgressConsole(Console c) : console(std::move(c)) {}

bool ProgressConsole::Block(const PcmBlock&) { return true; }

void ProgressConsole::Progress(std::int64_t percent) {
  std::array<char, 32> text{};
  // The number is padded to three places, so that 7 and 100 take the same width and the return to
  // the line start overwrites cleanly.
  const int n =
      std::snprintf(text.data(), text.size(), " %3lld%%\r", static_cast<long long>(percent));
  console(std::string(text.data(), static_cast<std::size_t>(n)));
  shown = true;
}

void ProgressConsole::End(const SessionResult& result) {
  switch (result.outcome) {
    case SessionOutcome::Complete:
      console(" done.\n");
      break;
    case SessionOutcome::Capped:
      break;
    default:
      // Without a percentage shown there is no open line to end.
      if (shown) console("\n");
      break;
  }
}

}  // namespace orvello

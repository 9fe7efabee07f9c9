// orvello-lsp: the language server for Orvello's MML, speaking the protocol on standard input and output.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "orvello/lsp/LanguageServer.h"
#include "orvello/lsp/LspTransport.h"
#include "orvello/mwarning/MWarning.h"

namespace {

// Runs the language server as a single-threaded loop over standard input and output. Each pass
// waits for a message or for the server's next settle time, hands over what arrived, then lets the
// server settle. The server replies through the callback given to its constructor, which writes to
// the same transport. The loop ends on an exit status, a closed input or a failed write.
constexpr const char* kHelp =
    "Usage: orvello-lsp [--stdio]\n"
    "The language server for Orvello's MML (the Language Server Protocol 3.17\n"
    "on standard input and output): warnings as you type, hover, completion,\n"
    "signature help, go to definition, references, rename of macros, symbols,\n"
    "folding and highlighting. Editors start it; see docs/editors.md.\n"
    "Warnings are in the client's locale, else Japanese where LC_ALL,\n"
    "LC_MESSAGES or LANG names it, else English.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--version") {
      std::cout << "orvello-lsp 0.1.0\n";
      return 0;
    }
    if (a != "--stdio") {
      std::cerr << "orvello-lsp: unknown option " << a << " (orvello-lsp --help)\n";
      return 2;
    }
  }
  // A client that closes its end is seen as a failed write, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  orvello::LspTransport transport(STDIN_FILENO, STDOUT_FILENO);
  bool gone = false;
  orvello::LanguageServer server(
      [&](const nlohmann::json& message) {
        // The replace handler substitutes invalid UTF-8, where the default would throw. Once a
        // write fails, gone stops further writes and ends the loop.
        if (!gone && !transport.Write(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
          gone = true;
        }
      },
      orvello::MWarning::FromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
  using Clock = orvello::LanguageServer::Clock;
  while (!server.ExitStatus() && !gone) {
    int timeout = -1;
    if (const auto next = server.NextSettle()) {
      // A settle time already past gives a negative difference. Clamping it to 0 keeps it from
      // being taken for -1, the value used when nothing is due.
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(ms, 0));
    }
    const orvello::LspTransport::Read r = transport.Next(timeout);
    using Outcome = orvello::LspTransport::Read::Outcome;
    if (r.outcome == Outcome::End) break;  // the client went without "exit"
    if (r.outcome == Outcome::Message) server.Receive(r.body, Clock::now());
    if (r.outcome == Outcome::BadHeader) server.BadFrame(r.body);
    // Runs after a timeout as well as after a message, since a timeout is how a due settle gets
    // here.
    server.Settle(Clock::now());
  }
  // Without an exit status, after a closed input or a failed write, the process returns 1.
  return server.ExitStatus().value_or(1);
}

// The orvello2wav program's entry point.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvello2wav/Frontend.h"

// Connects the front end to the process: its streams, locale variables and terminal state. The
// signal handlers are installed before Run, whose result is the exit status.
int main(int argc, char** argv) {
  auto write = [](std::FILE* f) {
    // Captures f by value, because the returned function outlives this call.
    return [f](const std::string& s) {
      std::fwrite(s.data(), 1, s.size(), f);
      std::fflush(f);
    };
  };
  orvello::Frontend frontend(write(stdout), write(stderr), std::getenv("LANG"));
  frontend.locale = orvello::MWarning::FromLocale(std::getenv("LC_ALL"),
                                                  std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  frontend.statusLine = ::isatty(STDERR_FILENO) == 1;
  orvello::Frontend::InstallSignalHandlers();
  return frontend.Run(std::vector<std::string>(argv + 1, argv + argc));
}

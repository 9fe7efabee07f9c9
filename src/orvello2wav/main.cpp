// The orvello2wav program's entry point.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvello2wav/Frontend.h"

namespace {

// A standard descriptor that was closed is reopened on /dev/null before
// anything else is opened: else the first file opened would take its
// number, and log lines or samples would land in it. Returns whether fd was
// closed.
bool ReopenIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lower descriptors are open by now, so the new one is fd itself.
  ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool inputClosed = ReopenIfClosed(STDIN_FILENO);
  const bool outputClosed = ReopenIfClosed(STDOUT_FILENO);
  ReopenIfClosed(STDERR_FILENO);
  auto write = [](std::FILE* f) {
    return [f](const std::string& s) {
      std::fwrite(s.data(), 1, s.size(), f);
      std::fflush(f);
    };
  };
  orvello::Frontend frontend(write(stdout), write(stderr), std::getenv("LANG"));
  frontend.locale = orvello::MWarning::FromLocale(std::getenv("LC_ALL"),
                                                  std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  frontend.statusLine = ::isatty(STDERR_FILENO) == 1;
  if (inputClosed) frontend.standardInput = -1;
  if (outputClosed) frontend.standardOutput = -1;
  orvello::Frontend::InstallSignalHandlers();
  return frontend.Run(std::vector<std::string>(argv + 1, argv + argc));
}

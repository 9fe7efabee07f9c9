// The built program run as a child process in a folder, for the tests that
// act on it while it runs (signals, saves) or read its terminal.
#pragma once

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"

namespace testsupport {

class Child {
 public:
  // Runs program with args in dir, standard error into dir/stderr.txt (or,
  // on a terminal, both outputs into the terminal that Terminal() reads).
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::filesystem::path& d, bool onTerminal = false)
      : dir(d) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto exec = [&] {
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      if (!onTerminal && std::freopen("stderr.txt", "w", stderr) == nullptr) ::_exit(98);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(97);
    };
    pid = onTerminal ? ::forkpty(&terminal, nullptr, nullptr, nullptr) : ::fork();
    if (pid == 0) exec();
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (terminal >= 0) ::close(terminal);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::string Err() const { return Slurp(dir / "stderr.txt"); }

  // What the terminal has shown so far (reads what is waiting).
  const std::string& Terminal() {
    char buffer[4096];
    for (;;) {
      fd_set in;
      FD_ZERO(&in);
      FD_SET(terminal, &in);
      timeval none{0, 0};
      if (::select(terminal + 1, &in, nullptr, nullptr, &none) <= 0) break;
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    return shown;
  }

  // Polls until ready() holds; false after timeout.
  static bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void Signal(int sig) { ::kill(pid, sig); }

  // The exit status, or -1 when it did not exit by itself in time (killed).
  int Wait(std::chrono::milliseconds timeout) {
    int status = 0;
    const bool exited = WaitFor(
        [&] {
          if (terminal >= 0) Terminal();
          return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        timeout);
    if (!exited) return -1;
    pid = -1;
    if (terminal >= 0) Terminal();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::filesystem::path dir;
  pid_t pid = -1;
  int terminal = -1;
  std::string shown;
};

// How often text occurs in s.
inline int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

}  // namespace testsupport

// The program: arguments, input, outputs and the console around one session.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orvello/mwarning/MWarning.h"
#include "orvello/session/Session.h"
#include "orvello2wav/CommandLine.h"
#include "orvello2wav/FileWatcher.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// The program: arguments, input, the WAV file and the console around one
// engine session that compiles and renders the piece.
class Frontend {
 public:
  using Sink = std::function<void(const std::string&)>;
  using Creator = std::function<WavWriter(const std::string& path, std::string& error)>;

  static constexpr const char* Version = "0.1.0";
  static constexpr int ExitFailure = 1;
  // A bad option value: nothing is read or written.
  static constexpr int ExitUsage = 2;
  // --check found warnings.
  static constexpr int ExitWarnings = 3;
  static constexpr int ExitSignalBase = 128;

  Frontend(Sink out, Sink err, const char* lang);

  // Runs with the arguments after the program name; returns the exit status.
  int Run(const std::vector<std::string>& args);

  // Opens the output; tests put failing writers here.
  Creator createOutput = CreateWavFile;
  // The language of the warnings unless --lang names one (the program sets
  // it from the locale).
  MWarning::Lang locale = MWarning::Lang::English;
  // Standard input, for the input name "-".
  std::FILE* standardInput = stdin;
  // Descriptor that --stdout writes to.
  int standardOutput = 1;

  // Set by the SIGINT/SIGTERM handler; the polling loop stops the recording.
  static std::atomic<int> interruptSignal;
  static void InstallSignalHandlers();

  static std::string HelpText();

  // Whether the playback position line is shown: standard error is a
  // terminal (set by main). In a log it would be a heap of fragments.
  bool statusLine = false;

 private:
  // One render of a watch (or the only one).
  struct Pass {
    // Where a file of this name is written: the name itself, or when
    // replacing, a temporary file beside it that Commit renames over it.
    std::string Place(const std::string& path);
    // Renames the temporary files over their names (keep), or removes them.
    bool Commit(bool keep, Logger& log);

    bool replace = false;
    std::vector<std::pair<std::string, std::string>> placed;
    // The frame playback starts from, and the one heard when it stopped.
    std::int64_t playFrom = 0;
    std::int64_t heardFrame = 0;
    // Watching: a save stops the playback.
    FileWatcher* watcher = nullptr;
    bool savedWhilePlaying = false;
  };

  int render(const CommandLine& cl, Pass& pass);
  // --check: compiles each input and prints its warnings.
  int check(const CommandLine& cl);
  int watch(const CommandLine& cl);
  // Logs the interruption; returns its exit status.
  int interrupted(const std::string& held);
  std::string toEUCJP(const std::string& text);
  // playFrom: playback begins past the first frame.
  SessionOptions sessionOptions(const CommandLine& cl, std::int64_t playFrom = 0);
  void printWarnings(const CommandLine& cl, const std::string& inName, const Orvello& player);
  // Reads the whole input inName into text; on a refusal logs why and
  // returns the exit status.
  int readInput(const CommandLine& cl, const std::string& inName, std::string& text);

  Sink out;
  Sink err;
  Logger log;
  bool useEucJP;
};

}  // namespace orvello

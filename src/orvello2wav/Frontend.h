#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"
#include "orvello/session/Session.h"
#include "orvello2wav/CommandLine.h"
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
  MWarning::Lang locale = MWarning::Lang::Japanese;
  // Standard input, for the input name "-".
  std::FILE* standardInput = stdin;
  // Descriptor that --stdout writes to.
  int standardOutput = 1;

  // Set by the SIGINT/SIGTERM handler; the polling loop stops the recording.
  static std::atomic<int> interruptSignal;
  static void InstallSignalHandlers();

  static std::string HelpText();

 private:
  std::string toEUCJP(const std::string& text);
  SessionOptions sessionOptions(const CommandLine& cl);
  void printWarnings(const CommandLine& cl, const Orvello& player);
  // Reads the whole input into text; on a refusal logs why and returns the
  // exit status.
  int readInput(const CommandLine& cl, std::string& text);

  Sink out;
  Sink err;
  Logger log;
  bool useEucJP;
};

}  // namespace orvello

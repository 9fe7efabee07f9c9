// The program: arguments, input, outputs and the console around one session.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvello/mml/MMLTempoMap.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello/session/Session.h"
#include "orvello2wav/CommandLine.h"
#include "orvello2wav/FileWatcher.h"
#include "orvello2wav/IncludeFiles.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/OutputFile.h"
#include "orvello2wav/OutputPlace.h"
#include "orvello2wav/WavWriter.h"

namespace orvello {

// The program: arguments, input, the WAV file and the console around one
// engine session that compiles and renders the piece.
class Frontend {
 public:
  using Sink = std::function<void(const std::string&)>;
  // Creates (or truncates) exactly path: the place of an output is decided
  // before.
  using Creator = std::function<WavWriter(const std::string& path, std::string& error)>;

  static constexpr const char* Version = "0.1.0";
  static constexpr int ExitFailure = 1;
  // A bad option value: nothing is read or written.
  static constexpr int ExitUsage = 2;
  // --check found warnings.
  static constexpr int ExitWarnings = 3;
  static constexpr int ExitSignalBase = 128;
  // The most stems a render writes: each holds a slice of its track's part
  // and the pieces of its file on their way to the disk (StemBytes in all).
  static constexpr std::int64_t MaxStems = 1024;
  static constexpr std::int64_t StemBytes = std::int64_t{2} << 20;

  Frontend(Sink out, Sink err, const char* lang);

  // Runs with the arguments after the program name; returns the exit status.
  int Run(const std::vector<std::string>& args);

  // Opens the output; tests put failing writers here.
  Creator createOutput = CreateWavFile;
  // The language of the warnings unless --lang names one (the program sets
  // it from the locale).
  MWarning::Lang locale = MWarning::Lang::English;
  // Standard input, for the input name "-", and the descriptor --stdout
  // writes to; -1 where the descriptor was closed when the program started
  // (main reopens it on /dev/null, where nothing must be read or written).
  int standardInput = 0;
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
    // Puts the files of a watch in place (keep), or removes them; false
    // when one could not be put in place. committed gets their names.
    bool Commit(bool keep, Logger& log);

    // A watch replaces its files whole, at the end of the render; else each
    // is put in place as it is made, the old one kept as NAME~.
    bool replace = false;
    std::vector<OutputPlace> placed;
    std::vector<std::string> committed;
    // The tick playback starts from (0: the start), and the one heard when
    // it stopped.
    std::int64_t playFromTick = 0;
    std::int64_t heardTick = 0;
    // Watching: a save stops the playback.
    FileWatcher* watcher = nullptr;
    bool savedWhilePlaying = false;
  };

  int render(const CommandLine& cl, Pass& pass);
  // The MIDI file of the compiled piece (and its stems), in place of a render.
  int writeMidi(const CommandLine& cl, Pass& pass, const Piece& piece, const MMLTempoMap& tempo);
  // --check: compiles each input and prints its warnings.
  int check(const CommandLine& cl);
  int watch(const CommandLine& cl);
  // Makes the file of an output name for a pass: its place decided, the
  // file created, and (not replacing) put in place.
  WavWriter makeOutput(const std::string& name, Pass& pass, std::string& error);
  // The writer of --stdout, on a descriptor of its own; nothing (and the
  // reason logged) where standard output was closed.
  std::optional<WavWriter> standardOutputWriter();
  // The frames a trimmed output holds, found by a render of its own of the
  // compiled piece, for a stream's header up front; nothing when interrupted.
  std::optional<std::int64_t> trimmedFrames(const CommandLine& cl,
                                            const std::shared_ptr<const Piece>& piece,
                                            const OutputFile::Setup& setup);
  // Why --stems cannot be given for a piece of tracks music tracks, empty
  // when it can (the open-file limit raised as far as needed).
  std::string stemsRefusal(const CommandLine& cl, std::int64_t tracks);
  // Logs one line for each output that failed; true when any did.
  bool reportFailures(const CommandLine& cl, const OutputFile& mix,
                      const std::vector<std::unique_ptr<OutputFile>>& stems);
  // Logs the interruption; returns its exit status.
  int interrupted(const std::string& held);
  std::string toEUCJP(const std::string& text);
  SessionOptions sessionOptions(const CommandLine& cl);
  // Compiles text into session and logs what the compiler left out.
  void compile(Session& session, const std::string& text);
  void printWarnings(const CommandLine& cl, const std::string& inName, const Piece& piece);
  // Reads the whole input inName into text; on a refusal logs why and
  // returns the exit status.
  int readInput(const CommandLine& cl, const std::string& inName, std::string& text);
  // Why the last input that readInput refused was refused.
  std::string readFailure;
  // The files inName's include lines name, read as inName is.
  IncludeFiles includeFiles(const CommandLine& cl, const std::string& inName);

  // The input last read, where it is a file: no output may replace it.
  std::optional<FileId> inputFile;
  Sink out;
  Sink err;
  Logger log;
  bool useEucJP;
};

}  // namespace orvello

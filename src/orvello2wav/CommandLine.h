// The program's arguments: input and output names, the options and their values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"
#include "orvello2wav/OutputFormat.h"
#include "orvello2wav/TrackList.h"

namespace orvello {

// What the arguments ask for. An unknown option, a missing or bad value is
// kept in error (the first one, naming the option).
class CommandLine {
 public:
  // One row of the option table: a new option is one more row in Options()
  // (CommandLine.cpp) and a field below; --help lists it from the row.
  struct Option {
    std::vector<std::string> names;  // "-o", "--out"
    std::string value;               // what --help calls the value; empty for a flag
    std::string wants;               // for "NAME needs ..." when the value is missing
    std::string help;                // lines after the first are indented
    // Sets the field from the value (empty for a flag); false with a text in
    // error when the value is bad.
    std::function<bool(CommandLine&, const std::string& value, std::string& error)> take;
  };
  static const std::vector<Option>& Options();
  // The options block of --help, from the table.
  static std::string OptionsHelp();

  // Scans the arguments after the program name. Each name (or "-",
  // standard input) is an input; only --check takes more than one.
  static CommandLine Parse(const std::vector<std::string>& args);

  // Whether an output is written: always, except for --play alone.
  bool WritesFile() const;
  // The format written: --format, else the extension of the -o name, else WAV.
  OutputFormat::Kind Format() const;
  // The output file name, ending in the format's extension: the -o name with
  // that extension appended unless it ends with it already (a device as it
  // is), else "out" plus
  // the extension for standard input, else the input name with one trailing
  // ".orv" or ".mml" replaced by the extension. Extensions match in any
  // case, and one written keeps its case.
  std::string OutputFileName() const;
  // The -o name is a device, FIFO or socket (or lies in /dev): taken as it
  // is, without an extension, and written in place.
  bool OutputIsDevice() const;
  // A music track's stem beside the output: NAME.trackN.EXT.
  std::string StemFileName(int track) const;
  // The input of a render: the one name given, "-" (standard input) when
  // none is.
  const std::string& InName() const;

  // The input names in the order given.
  std::vector<std::string> inputs;
  std::string outName;
  bool toStdout = false;
  bool help = false;
  bool version = false;
  std::optional<OutputFormat::Kind> format;
  // --quality of an Ogg or MP3 output.
  std::optional<int> quality;
  std::optional<TrackList> solo;
  std::optional<TrackList> mute;
  // --drums: the tracks a MIDI file puts on channel 10.
  std::optional<TrackList> drums;
  bool stems = false;
  // Frame positions of --start and --end in the full render.
  std::optional<std::int64_t> startFrame;
  std::optional<std::int64_t> endFrame;
  bool trim = false;
  // --loops and --fade (frames) for a piece with a loop.
  std::optional<std::int64_t> loops;
  static constexpr std::int64_t MaxLoops = 100000;
  std::optional<std::int64_t> fadeFrames;
  bool check = false;
  // --json: --check prints what it found as JSON on standard output.
  bool json = false;
  bool force = false;
  // --include-dir: where included files are looked for after the folder of
  // the file that includes them, in the order given.
  std::vector<std::string> includeDirs;
  // --threads: threads that render the tracks; 0 when not given (the cores
  // available to the process).
  std::int64_t threads = 0;
  static constexpr std::int64_t MaxThreads = 1024;  // as the --threads texts say
  // --lang: the language of the warnings, else the locale's.
  std::optional<MWarning::Lang> lang;
  // --play, the --device it plays on, --repeat of its span, --watch.
  bool play = false;
  std::optional<std::string> device;
  bool repeat = false;
  bool watch = false;
  // The first bad option, naming it; empty when all are good.
  std::string error;
};

}  // namespace orvello

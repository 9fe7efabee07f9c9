#pragma once

#include <string>
#include <vector>

namespace orvello {

// What the arguments ask for. Unknown options are ignored silently.
class CommandLine {
 public:
  // Scans the arguments after the program name.
  static CommandLine Parse(const std::vector<std::string>& args);

  // The WAV file name: the output name with ".wav" (one trailing ".wav" not
  // doubled), else "out.wav" for standard input, else the input name with
  // one trailing ".orv" replaced by ".wav".
  std::string OutputFileName() const;

  std::string inName = "-";
  std::string outName;
  bool fast = false;
  bool toStdout = false;
  bool help = false;
  bool version = false;
};

}  // namespace orvello

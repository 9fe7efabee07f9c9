#include "orvello2wav/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvello {
namespace {

struct NamingCase {
  std::vector<std::string> args;
  std::string inName;
  std::string outFile;
};

TEST(CommandLine, ArgumentsAndOutputNaming) {
  const std::vector<NamingCase> cases = {
      {{}, "-", "out.wav"},
      {{"tune.orv"}, "tune.orv", "tune.wav"},
      {{"tune.ORV"}, "tune.ORV", "tune.ORV.wav"},
      {{"tune.txt"}, "tune.txt", "tune.txt.wav"},
      {{"dir.orv/tune.orv.orv"}, "dir.orv/tune.orv.orv", "dir.orv/tune.orv.wav"},
      {{"-o", "song"}, "-", "song.wav"},
      {{"-o", "song.wav"}, "-", "song.wav"},
      {{"--out", "song.WAV"}, "-", "song.WAV.wav"},
      {{"-o", "song.wav.wav"}, "-", "song.wav.wav"},
      {{"tune.orv", "-o"}, "tune.orv", "tune.wav"},
      {{"tune.orv", "-o", ""}, "tune.orv", "tune.wav"},
      {{"-o", "-x", "a.orv"}, "a.orv", "-x.wav"},
      {{"--", "-x.orv"}, "-x.orv", "-x.wav"},
      {{"-x.orv"}, "-", "out.wav"},
      {{"--", "-o"}, "-o", "-o.wav"},
      {{"--", "-o", "b.orv"}, "b.orv", "b.wav"},
      {{"a.orv", "b.orv"}, "b.orv", "b.wav"},
      {{"a.orv", "-"}, "a.orv", "a.wav"},
      {{"-v", "a.orv", "--verbose"}, "a.orv", "a.wav"},
      {{""}, "", ".wav"},
      {{"--", "--fast"}, "--fast", "--fast.wav"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    const CommandLine cl = CommandLine::Parse(c.args);
    EXPECT_EQ(cl.inName, c.inName) << joined;
    EXPECT_EQ(cl.OutputFileName(), c.outFile) << joined;
  }
}

TEST(CommandLine, OwnOptionsAreFlagsUnlessTakenAsNames) {
  CommandLine cl = CommandLine::Parse({"--fast", "a.orv", "--stdout", "--version", "-h"});
  EXPECT_TRUE(cl.fast);
  EXPECT_TRUE(cl.toStdout);
  EXPECT_TRUE(cl.version);
  EXPECT_TRUE(cl.help);
  EXPECT_EQ(cl.inName, "a.orv");

  cl = CommandLine::Parse({"-o", "--fast", "--help"});
  EXPECT_FALSE(cl.fast);
  EXPECT_EQ(cl.outName, "--fast");
  EXPECT_TRUE(cl.help);

  cl = CommandLine::Parse({"-fast", "-help", "-version"});
  EXPECT_FALSE(cl.fast || cl.help || cl.version) << "single-dash spellings are ignored";
}

}  // namespace
}  // namespace orvello

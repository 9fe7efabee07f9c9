// Tests of the command line.
#include "orvello2wav/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvello2wav/Frontend.h"

namespace orvello {
namespace {

// Feeds argument lists to CommandLine::Parse and checks the parsed fields, the names and format
// derived from them, and the exact error texts. Parse reports a problem through the error string
// of the object it returns, which is empty when the arguments are accepted. Tables cover file
// naming and bad input, where one argument list gives one expected outcome; single checks cover
// flags, formats and values. The last test compares the option list with the README in the source
// tree, so it needs that tree when it runs.
struct NamingCase {
  std::vector<std::string> args;
  std::string inName;
  std::string outFile;
};

TEST(CommandLine, ArgumentsAndOutputNaming) {
  // Only the final extension is looked at: "dir.orv/tune.orv.orv" loses one ".orv" and the
  // directory keeps its own. An empty -o name counts as none given. An option that needs a value
  // takes the next word whatever it looks like, so "-o -x" names the output "-x", and "--format
  // tune.orv" leaves no input. When --format disagrees with the name's extension, the new one is
  // appended: "song.wav" with ogg becomes "song.wav.ogg".
  const std::vector<NamingCase> cases = {
      {{}, "-", "out.wav"},
      {{"tune.orv"}, "tune.orv", "tune.wav"},
      // ".orv" and ".mml" are replaced, in any case.
      {{"tune.ORV"}, "tune.ORV", "tune.wav"},
      {{"tune.mml"}, "tune.mml", "tune.wav"},
      {{"dir/tune.MML"}, "dir/tune.MML", "dir/tune.wav"},
      {{"tune.txt"}, "tune.txt", "tune.txt.wav"},
      {{"dir.orv/tune.orv.orv"}, "dir.orv/tune.orv.orv", "dir.orv/tune.orv.wav"},
      {{"-o", "song"}, "-", "song.wav"},
      {{"-o", "song.wav"}, "-", "song.wav"},
      {{"--out", "song.WAV"}, "-", "song.WAV"},
      {{"-o", "song.wav.wav"}, "-", "song.wav.wav"},
      {{"tune.orv", "-o", ""}, "tune.orv", "tune.wav"},
      {{"-o", "-x", "a.orv"}, "a.orv", "-x.wav"},
      {{"--", "-x.orv"}, "-x.orv", "-x.wav"},
      {{"--", "-o"}, "-o", "-o.wav"},
      {{"--out=x", "a.orv"}, "a.orv", "x.wav"},
      {{""}, "", ".wav"},
      {{"--", "--fast"}, "--fast", "--fast.wav"},
      // The format follows the -o name's extension, or --format.
      {{"-o", "song.flac"}, "-", "song.flac"},
      {{"-o", "a.b/song.ogg"}, "-", "a.b/song.ogg"},
      {{"-o", "song.mp3"}, "-", "song.mp3"},
      {{"-o", "song.FLAC"}, "-", "song.FLAC"},
      {{"-o", "song.Mp3", "--format=mp3"}, "-", "song.Mp3"},
      {{"-o", "song", "--format", "flac"}, "-", "song.flac"},
      {{"-o", "song.flac", "--format=flac"}, "-", "song.flac"},
      {{"-o", "song.wav", "--format", "ogg"}, "-", "song.wav.ogg"},
      {{"-o", "song.mp3", "--format", "wav"}, "-", "song.mp3.wav"},
      {{"tune.orv", "--format", "mp3"}, "tune.orv", "tune.mp3"},
      {{"--format", "flac"}, "-", "out.flac"},
      {{"--format", "tune.orv"}, "-", "out.wav"},
  };
  for (const auto& c : cases) {
    // Brackets keep argument borders and empty arguments visible in a failure message, as in
    // [tune.orv][-o][].
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    const CommandLine cl = CommandLine::Parse(c.args);
    EXPECT_EQ(cl.InName(), c.inName) << joined;
    EXPECT_EQ(cl.OutputFileName(), c.outFile) << joined;
  }
}

TEST(CommandLine, OwnOptionsAreFlagsUnlessTakenAsNames) {
  // Flags may stand before or after the input name, and the input is still found between them.
  CommandLine cl = CommandLine::Parse({"--fast", "a.orv", "--stdout", "--version", "-h"});
  EXPECT_EQ(cl.error, "");
  EXPECT_TRUE(cl.toStdout);
  EXPECT_TRUE(cl.version);
  EXPECT_TRUE(cl.help);
  EXPECT_EQ(cl.InName(), "a.orv");

  // Here --stdout is the value of -o, so it becomes the output name and the flag stays off; --help
  // after it is read as an option again.
  cl = CommandLine::Parse({"-o", "--stdout", "--help"});
  EXPECT_FALSE(cl.toStdout);
  EXPECT_EQ(cl.outName, "--stdout");
  EXPECT_TRUE(cl.help);

  // Three unknown options, but the error names the first one only.
  cl = CommandLine::Parse({"-fast", "-help", "-version"});
  EXPECT_FALSE(cl.help || cl.version) << "single-dash spellings are not the options";
  EXPECT_EQ(cl.error, "unknown option -fast (orvello2wav --help lists the options)");
}

TEST(CommandLine, FormatOfFileAndStream) {
  using Kind = OutputFormat::Kind;
  EXPECT_EQ(CommandLine::Parse({"-o", "a.flac"}).Format(), Kind::Flac);
  EXPECT_EQ(CommandLine::Parse({"-o", "x.FLAC"}).Format(), Kind::Flac);
  EXPECT_EQ(CommandLine::Parse({"-o", "x.Ogg"}).Format(), Kind::Ogg);
  EXPECT_EQ(CommandLine::Parse({"-o", "a.flac", "--stdout"}).Format(), Kind::Wav)
      << "standard output stays WAV unless --format says otherwise";
  EXPECT_EQ(CommandLine::Parse({"--stdout", "--format", "ogg"}).Format(), Kind::Ogg);
  // When --format is given twice, the last one wins.
  EXPECT_EQ(CommandLine::Parse({"--format", "mp3", "--format", "flac"}).Format(), Kind::Flac);
}

TEST(CommandLine, StemNamesSitBesideTheOutput) {
  // The track number goes between the base name and the extension, which keeps its spelling:
  // "mix.FLAC" gives "mix.track3.FLAC". Without an extension in the -o name, the one for --format
  // is added.
  EXPECT_EQ(CommandLine::Parse({"tune.orv"}).StemFileName(2), "tune.track2.wav");
  EXPECT_EQ(CommandLine::Parse({"-o", "mix.flac"}).StemFileName(11), "mix.track11.flac");
  EXPECT_EQ(CommandLine::Parse({"-o", "mix.FLAC"}).StemFileName(3), "mix.track3.FLAC");
  EXPECT_EQ(CommandLine::Parse({"-o", "mix", "--format", "ogg"}).StemFileName(1), "mix.track1.ogg");
}

TEST(CommandLine, OutputOptionValues) {
  // Mixes the two ways of giving a value, "--solo 1,3-4" and "--mute=2"; both must parse alike.
  const CommandLine c = CommandLine::Parse({"--solo", "1,3-4", "--mute=2", "--stems", "--start",
                                            "1:02.5", "--end=70", "--trim", "a.orv"});
  EXPECT_EQ(c.error, "");
  // Has to stop the test on failure, since both are dereferenced below.
  ASSERT_TRUE(c.solo && c.mute);
  EXPECT_EQ(c.solo->numbers, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(c.mute->numbers, (std::vector<int>{2}));
  EXPECT_TRUE(c.stems && c.trim);
  // Times are stored as frames at 44100 per second: 1:02.5 is 62.5 s, so 62 x 44100 + 22050 =
  // 2756250.
  EXPECT_EQ(c.startFrame, 62 * 44100 + 22050);
  EXPECT_EQ(c.endFrame, 70 * 44100);
  EXPECT_EQ(c.InName(), "a.orv");
  EXPECT_EQ(CommandLine::Parse({"--threads", "3"}).threads, 3);
  // The upper end of the accepted range; 1025 is refused in the table of bad values.
  EXPECT_EQ(CommandLine::Parse({"--threads=1024"}).threads, 1024);
  // Both ends of the quality range, 0 and 10, each with an Ogg or MP3 output, because the option
  // is refused for a lossless one.
  EXPECT_EQ(CommandLine::Parse({"--quality", "0", "-o", "a.ogg"}).quality, 0);
  EXPECT_EQ(CommandLine::Parse({"--quality=10", "--stdout", "--format", "mp3"}).quality, 10);

  // --play alone writes nothing; with -o or --stdout it writes as well.
  const CommandLine play = CommandLine::Parse({"--play", "--device=pulse:x", "--watch", "a.orv"});
  EXPECT_EQ(play.error, "");
  EXPECT_TRUE(play.play && play.watch);
  EXPECT_EQ(play.device, "pulse:x");
  EXPECT_FALSE(play.WritesFile());
  EXPECT_TRUE(CommandLine::Parse({"--play", "-o", "x", "a.orv"}).WritesFile());
  EXPECT_TRUE(CommandLine::Parse({"--play", "--stdout", "a.orv"}).WritesFile());

  const CommandLine plain = CommandLine::Parse({"a.orv"});
  // An option that was not given must be distinguishable from one that was, so these are all
  // tested as unset.
  EXPECT_FALSE(plain.solo || plain.mute || plain.startFrame || plain.endFrame || plain.format);
  EXPECT_FALSE(plain.stems || plain.trim || plain.play || plain.watch || plain.device);
  EXPECT_TRUE(plain.WritesFile());
  EXPECT_EQ(plain.threads, 0) << "the cores available";
  EXPECT_EQ(plain.error, "");
}

TEST(CommandLine, BadValuesNameTheOption) {
  // Three kinds of error: a value that is missing, a value that does not parse, and options that
  // do not go together. An empty range is refused as well, so --end equal to --start fails just as
  // an earlier one does. With several errors the first in the arguments is reported, as for
  // "--solo x --mute y". The texts are compared whole, so rewording a message means changing its
  // row here.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--format", "aiff"}, "--format: \"aiff\" is not a format (wav, flac, ogg, mp3, mid)"},
      {{"--format="}, "--format: \"\" is not a format (wav, flac, ogg, mp3, mid)"},
      {{"--format"}, "--format needs a format (wav, flac, ogg, mp3 or mid)"},
      {{"--solo", "0"}, "--solo: tracks are numbered from 1"},
      {{"--mute", "2,x"}, "--mute: \"x\" is not a track number"},
      {{"a.orv", "--mute"}, "--mute needs a list of tracks such as 1,3-4"},
      {{"--start", "-3"},
       "--start: \"-3\" is not a time (seconds such as 12.5, or m:ss.s such as 1:02.5)"},
      {{"--end", "1:60"}, "--end: \"1:60\": minutes and seconds after a colon must be below 60"},
      {{"--end"}, "--end needs a time such as 12.5 or 1:02.5"},
      {{"--start", "2", "--end", "1.5"}, "--end (0:01.500) must come after --start (0:02.000)"},
      {{"--start", "2", "--end", "2"}, "--end (0:02.000) must come after --start (0:02.000)"},
      {{"--stems", "--stdout"}, "--stems writes one file per track and cannot go to --stdout"},
      {{"--solo", "x", "--mute", "y"}, "--solo: \"x\" is not a track number"},
      {{"--device", "alsa:hw:0", "a.orv"}, "--device chooses where --play plays; add --play"},
      {{"--play", "--stems", "a.orv"}, "--stems with --play needs -o NAME for the files"},
      {{"--watch"}, "--watch needs an input file to watch, not standard input"},
      {{"--watch", "a.orv", "--stdout"},
       "--watch replaces the output file each time and cannot go to --stdout"},
      {{"--threads", "0"}, "--threads: \"0\" is not a number of threads from 1 to 1024"},
      {{"--threads=1025"}, "--threads: \"1025\" is not a number of threads from 1 to 1024"},
      {{"--threads", "2x"}, "--threads: \"2x\" is not a number of threads from 1 to 1024"},
      {{"--threads"}, "--threads needs a number of threads (1 to 1024)"},
      {{"--quality", "11", "-o", "a.ogg"}, "--quality: \"11\" is not a quality from 0 to 10"},
      {{"--quality=-1", "-o", "a.mp3"}, "--quality: \"-1\" is not a quality from 0 to 10"},
      {{"--quality", "5", "-o", "a.flac"},
       "--quality sets the Ogg or MP3 encoder; this output is lossless"},
      {{"--quality", "5", "--play", "a.orv"},
       "--quality sets the Ogg or MP3 encoder; nothing is written"},
      // Unknown options and misused flags, each named; the first one counts.
      {{"-v", "a.orv", "--verbose"}, "unknown option -v (orvello2wav --help lists the options)"},
      {{"-O", "x.wav"}, "unknown option -O (orvello2wav --help lists the options)"},
      {{"--colour=red"}, "unknown option --colour (orvello2wav --help lists the options)"},
      {{"--fast=yes"}, "--fast takes no value"},
      {{"tune.orv", "-o"}, "-o needs a file name"},
      {{"--"}, "-- needs the input's name"},
      // One input is rendered; --check takes many.
      {{"a.orv", "b.orv"},
       "one input is rendered at a time, not 2 (a.orv, b.orv); --check takes any number"},
      {{"a.orv", "-"}, "one input is rendered at a time, not 2 (a.orv, -); --check takes any number"},
      {{"--", "-o", "b.orv"},
       "one input is rendered at a time, not 2 (-o, b.orv); --check takes any number"},
  };
  for (const auto& [args, message] : cases) {
    // The first argument labels the failure, so no row may have an empty argument list.
    EXPECT_EQ(CommandLine::Parse(args).error, message) << args[0];
  }
}

// The README's option table names every option the program takes, and the
// help text keeps to 80 columns.
TEST(CommandLine, ReadmeAndHelpCoverEveryOption) {
  std::ifstream readme(std::string(ORVELLO_SOURCE_DIR) + "/README.md");
  // Stops here if the README cannot be opened; otherwise every option would be reported as missing
  // from the table.
  ASSERT_TRUE(readme.good());
  std::string table;
  for (std::string line; std::getline(readme, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so this keeps
    // the rows whose first cell opens with a backtick and leaves out prose that mentions an
    // option.
    if (line.rfind("| `", 0) == 0) table += line + "\n";
  }
  for (const CommandLine::Option& o : CommandLine::Options()) {
    for (const std::string& name : o.names) {
      // Each spelling of an option is looked up separately. Only the opening backtick is part of
      // the search, so the README may go on with a value inside the same code span.
      EXPECT_NE(table.find("`" + name), std::string::npos) << name << " is not in the README's table";
    }
  }
  std::istringstream help(Frontend::HelpText());
  for (std::string line; std::getline(help, line);) {
    // Counts bytes, so a character outside ASCII would take up more than one of the 80.
    EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
}  // namespace orvello

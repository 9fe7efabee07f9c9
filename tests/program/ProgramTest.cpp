// Whole-program tests: they run the built orvello2wav in a temporary
// directory and read back what it wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::Put;
using testsupport::U32;
using testsupport::ExitStatus;

// Has to be absolute, because Run changes directory before starting the program.
const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

// Log lines without their date-time prefix; fails the test on a line
// without one.
std::vector<std::string> LogLines(const std::string& err) {
  std::vector<std::string> lines;
  // The text after the timestamp is the one captured group, and that is what the tests compare.
  const std::regex prefixed(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$)");
  std::istringstream in(err);
  std::string line;
  // Progress figures end in a carriage return, so getline sees them and " done." as one line. It
  // does not fit the pattern and is left out of the result.
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, prefixed)) lines.push_back(m[1]);
  }
  return lines;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("program");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in dir with a shell command line after the program
  // name; returns the exit status and keeps standard error and output.
  // env, when given, sets the locale variables (all others unset).
  int Run(const std::string& args, const std::string& stdinText = "",
          const std::optional<std::string>& env = std::nullopt) {
    Put(dir / "stdin.txt", stdinText);
    const std::string locale =
        env ? "env -u LC_ALL -u LC_MESSAGES -u LANG " + *env + " " : std::string();
    const std::string cmd = "cd '" + dir.string() + "' && " + locale + "'" + kProgram + "' " +
                            args + " <stdin.txt >stdout.bin 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    err = Slurp(dir / "stderr.txt");
    out = Slurp(dir / "stdout.bin");
    return ExitStatus(status);
  }

  fs::path dir;
  std::string err;
  std::string out;
};

TEST_F(Program, EmptyPieceFromStandardInput) {
  ASSERT_EQ(Run(""), 0) << err;
  const std::string wav = Slurp(dir / "out.wav");
  // 44 bytes of header and 557056 of samples: 139264 frames, or 17 blocks of 32768 bytes. That is
  // a little over the 3 seconds logged, because whole blocks are written.
  ASSERT_EQ(wav.size(), 557100u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes of the file: 557100 - 8.
  EXPECT_EQ(U32(wav, 4), 557092u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 24), 44100u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(U32(wav, 40), 557056u);
  EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos) << "every sample is 0";

  // The figures fit blocks of 8192 frames against 3 seconds, 132300 frames, cut to whole percents:
  // one block gives 6, six give 37 and sixteen give 99. So 100 is not reached before " done.".
  const std::string progress =
      "   0%\r   6%\r  12%\r  18%\r  24%\r  30%\r  37%\r  43%\r  49%\r  55%\r  61%\r"
      "  68%\r  74%\r  80%\r  86%\r  92%\r  99%\r done.\n";
  EXPECT_NE(err.find(progress), std::string::npos) << err;
  const auto lines = LogLines(err);
  // An assertion, since the lines below index up to 3.
  ASSERT_EQ(lines.size(), 4u) << err;
  EXPECT_EQ(lines[0], "inName: -");
  EXPECT_EQ(lines[1], "outName: out.wav");
  EXPECT_EQ(lines[2], "Total time 3s");
  // Silence has a peak of 0, whose logarithm is minus infinity.
  EXPECT_EQ(lines[3], "peak -inf dBFS left, -inf dBFS right");
}

// An input that cannot be read or is not text, and an unknown option: one
// line says why, the existing output stays as it was and no backup is made.
TEST_F(Program, RefusalsWriteNothing) {
  Put(dir / "song.orv", "c");
  // The length is given because a string built from the literal alone would stop at the NUL. Six
  // bytes take in the literal's closing NUL too; the first one is at offset 3.
  Put(dir / "nul.orv", std::string("cde\0f", 6));
  ASSERT_EQ(Run("--fast -o take"), 0) << "a WAV file of the empty piece: " << err;
  // A ready-made ELF program to be refused.
  fs::copy_file("/bin/true", dir / "tool");
  fs::create_directories(dir / "folder");
  // One refused command line. An empty output means there is no file to watch, as when streaming.
  struct Case {
    std::string args;
    std::string output;  // holds "keep" before the run
    int status;
    std::string line;
    std::string stdinText = "";
  };
  const Case cases[] = {
      {"folder -o out", "out.wav", 1, "cannot read folder: it is a directory"},
      {"/proc/self/mem -o out", "out.wav", 1, "cannot read /proc/self/mem: Input/output error"},
      {"take.wav -o out", "out.wav", 1,
       "refusing take.wav: not MML text (a WAV/RIFF file); --force reads it anyway"},
      {"tool -o out", "out.wav", 1,
       "refusing tool: not MML text (an ELF program); --force reads it anyway"},
      {"nul.orv", "nul.wav", 1,
       "refusing nul.orv: not MML text (a NUL byte at offset 3); --force reads it anyway"},
      {"--stdout", "", 1,
       "refusing <stdin>: not MML text (a NUL byte at offset 3); --force reads it anyway",
       std::string("cde\0f", 6)},
      {"-O song.wav song.orv", "song.wav", 2,
       "orvello2wav: unknown option -O (orvello2wav --help lists the options)"},
      {"song.orv --fast --check=no", "song.wav", 2, "orvello2wav: --check takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    if (!c.output.empty()) Put(dir / c.output, "keep");
    EXPECT_EQ(Run(c.args, c.stdinText), c.status);
    std::vector<std::string> lines = LogLines(err);
    // Errors in the options come without a timestamp and must be all of standard error. The others
    // are logged, possibly after other lines, so only the last one is compared.
    const std::string last = c.status == 2 ? err : (lines.empty() ? "" : lines.back() + "\n");
    EXPECT_EQ(last, c.line + "\n") << err;
    EXPECT_EQ(out, "") << "nothing on standard output";
    if (!c.output.empty()) {
      EXPECT_TRUE(Slurp(dir / c.output) == "keep") << "the output was written";
      EXPECT_FALSE(fs::exists(dir / (c.output + "~")));
      // Cleared so that the check for out.wav below, and the next case, start without this file.
      fs::remove(dir / c.output);
    }
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
  // --force reads what looks binary.
  EXPECT_EQ(Run("--fast --force nul.orv"), 0) << err;
  // More than the header: the text was rendered after all.
  EXPECT_GT(fs::file_size(dir / "nul.wav"), 44u);
}

// --check compiles and prints the warnings and each track's length, writes
// nothing, and says by its status whether there were any warnings.
TEST_F(Program, CheckCompilesOnly) {
  Put(dir / "good.orv", "l8 cdef");
  Put(dir / "typo.orv", "l8 cdkef");
  EXPECT_EQ(Run("--check good.orv"), 0) << err;
  EXPECT_EQ(LogLines(err),
            std::vector<std::string>{"good.orv: track 1: 192 ticks = 2 beats, 0:01.000"});
  EXPECT_EQ(Run("--check typo.orv"), 3) << err;
  EXPECT_NE(err.find("Warnings"), std::string::npos) << err;
  EXPECT_NE(err.find("'k'"), std::string::npos) << err;
  EXPECT_EQ(Run("--check --stdout", "k"), 3) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Run("--check nul.orv"), 1) << "a missing input is still an error";
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_NE(e.path().extension(), ".wav") << e.path();
  }
}

// --check takes any number of inputs: each warning names its file, the
// status is 3 when any warns (1 when any cannot be read), and the inputs
// after a failing one are still checked.
TEST_F(Program, CheckTakesManyInputs) {
  Put(dir / "a.orv", "c k");
  Put(dir / "b.orv", "l8 cdef");
  Put(dir / "c.orv", "j\nc");
  EXPECT_EQ(Run("--check --lang en a.orv b.orv c.orv"), 3) << err;
  EXPECT_NE(err.find("\na.orv:1:3: unsupported command 'k' (track 1)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\nc.orv:1:1: unsupported command 'j' (track 1)\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("\nb.orv:"), std::string::npos) << err;
  EXPECT_EQ(Run("--check b.orv b.orv"), 0) << err;
  EXPECT_EQ(Run("--check --lang en missing.orv a.orv"), 1) << err;
  EXPECT_NE(err.find("open missing.orv: No such file or directory"), std::string::npos) << err;
  EXPECT_NE(err.find("a.orv:1:3:"), std::string::npos) << "the rest is still checked: " << err;
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_NE(e.path().extension(), ".wav") << e.path();
  }
}

// Each track's length in ticks, whole notes and beats, and time under the
// tempo changes: a track one note short shows. Counted by hand: a quarter
// is 96 ticks, 500 ms at tempo 120 and 1000 ms at 60; the tempo change in
// track 4, after a bar, times every track from there on.
TEST_F(Program, CheckTellsEachTracksLength) {
  Put(dir / "song.orv",
      "t120 l4 cdef gab>c;\n"  // 8 quarters: a bar at 120, a bar at 60
      "l4 cdef gab;\n"         // one quarter short
      "l8 c d e%30 ;\n"        // 2 eighths and 30 ticks, all at 120
      "r1 t60 c2 c2\n");
  EXPECT_EQ(Run("--check song.orv"), 0) << err;
  EXPECT_EQ(LogLines(err), (std::vector<std::string>{
                               "song.orv: track 1: 768 ticks = 2 whole notes, 0:06.000",
                               "song.orv: track 2: 672 ticks = 1 whole note 3 beats, 0:05.000",
                               "song.orv: track 3: 126 ticks = 1 beat 30 ticks, 0:00.656",
                               "song.orv: track 4: 768 ticks = 2 whole notes, 0:06.000",
                           }));
}

// A render takes one input: more are refused before anything is read or
// written.
TEST_F(Program, RenderRefusesMoreThanOneInput) {
  Put(dir / "a.orv", "c");
  Put(dir / "b.orv", "d");
  Put(dir / "a.wav", "keep");
  EXPECT_EQ(Run("--fast a.orv b.orv"), 2);
  EXPECT_EQ(err,
            "orvello2wav: one input is rendered at a time, not 2 (a.orv, b.orv); --check takes "
            "any number\n");
  EXPECT_EQ(Slurp(dir / "a.wav"), "keep");
  EXPECT_FALSE(fs::exists(dir / "b.wav"));
}

// The warnings are in English unless the locale names Japanese; --lang
// decides over it.
TEST_F(Program, WarningsAreEnglishUnlessTheLocaleIsJapanese) {
  Put(dir / "k.orv", "k");
  const std::string english = "k.orv:1:1: unsupported command 'k' (track 1)\n";
  const std::string japanese = "k.orv:1:1: 対応していないコマンド 'k' があります。（トラック 1）\n";
  const struct {
    std::string env;
    std::string options;
    std::string want;
  } cases[] = {
      {"LANG=C.UTF-8", "", english},
      {"", "", english},
      {"LANG=en_US.UTF-8", "", english},
      {"LANG=ja_JP.UTF-8", "", japanese},
      {"LANG=en_US.UTF-8 LC_MESSAGES=ja_JP.UTF-8", "", japanese},
      {"LANG=ja_JP.UTF-8 LC_ALL=C", "", english},
      {"LANG=ja_JP.UTF-8", "--lang en", english},
      {"LANG=C.UTF-8", "--lang ja", japanese},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("--check " + c.options + " k.orv", "", c.env), 3) << c.env;
    EXPECT_NE(err.find("\n" + c.want), std::string::npos) << c.env << " " << c.options << err;
  }
}

// ".orv" and ".mml" are replaced, extensions match in any case, and an
// extension in capitals chooses its format and stays as written.
TEST_F(Program, NamesOfTheOutput) {
  Put(dir / "tune.mml", "c");
  Put(dir / "loud.ORV", "c");
  ASSERT_EQ(Run("--fast tune.mml"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "tune.wav"));
  ASSERT_EQ(Run("--fast loud.ORV"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "loud.wav"));
  ASSERT_EQ(Run("--fast tune.mml -o x.FLAC"), 0) << err;
  EXPECT_EQ(Slurp(dir / "x.FLAC").substr(0, 4), "fLaC");
  EXPECT_FALSE(fs::exists(dir / "x.FLAC.wav"));
  EXPECT_EQ(std::system(("flac --silent --test '" + (dir / "x.FLAC").string() + "'").c_str()), 0);
}

TEST_F(Program, MissingInputLeavesTheOutputAlone) {
  // Stands where missing.orv would be written by default. The input has to be opened before the
  // output is touched, or this file would be moved or emptied.
  Put(dir / "missing.wav", "keep");
  EXPECT_EQ(Run("missing.orv"), 1);
  const auto lines = LogLines(err);
  ASSERT_EQ(lines.size(), 3u) << err;
  EXPECT_EQ(lines[2], "open missing.orv: No such file or directory");
  EXPECT_EQ(Slurp(dir / "missing.wav"), "keep");
  EXPECT_FALSE(fs::exists(dir / "missing.wav~"));
}

TEST_F(Program, ExistingOutputBecomesTheBackup) {
  Put(dir / "song.orv", "");
  Put(dir / "song.wav", "older");
  Put(dir / "song.wav~", "oldest");
  ASSERT_EQ(Run("song.orv"), 0) << err;
  // One backup is kept: the older file takes the place of the oldest, which is gone.
  EXPECT_EQ(Slurp(dir / "song.wav~"), "older");
  // The size of an empty piece, so the new file is a full render.
  EXPECT_EQ(fs::file_size(dir / "song.wav"), 557100u);
}

TEST_F(Program, OutputThatCannotBeCreatedExitsOne) {
  Put(dir / "in.orv", "c");
  EXPECT_EQ(Run("in.orv -o nodir/sub"), 1);
  const auto lines = LogLines(err);
  ASSERT_EQ(lines.size(), 4u) << err;
  EXPECT_EQ(lines[2].rfind("Total time", 0), 0u) << "the piece is compiled first";
  EXPECT_EQ(lines[3], "open nodir/sub.wav: No such file or directory");
}

TEST_F(Program, HelpAndVersionPrintToStandardOutput) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out.find("Usage: orvello2wav"), std::string::npos) << out;
  EXPECT_NE(out.find("--fast"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_EQ(Run("-h"), 0);
  EXPECT_NE(out.find("Usage: orvello2wav"), std::string::npos);
  EXPECT_EQ(Run("--version"), 0);
  // rfind with position 0 matches only at the start, so this tests a prefix.
  EXPECT_EQ(out.rfind("orvello2wav ", 0), 0u) << out;
}

// The same pieces in real-time pacing and with --fast: identical files and
// identical console output once the timestamps are set aside.
TEST_F(Program, FastModeGivesIdenticalOutput) {
  std::vector<std::string> pieces = {
      "",
      "t150o5l8cdefgab>c;o3l4ccgg",
      "#OCTAVE REVERSE\nt90 l16 @1 v12 cdcdefef;@4 o2 c2 r2 c4;k",
  };
  const std::string hello = Slurp(fs::path(ORVELLO_SOURCE_DIR) / "examples" / "hello.orv");
  // The example joins in only if it could be read with some content.
  if (!hello.empty()) pieces.push_back(hello);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Put(dir / "piece.orv", pieces[i]);
    // Paced to real time, so each piece added here costs its own length in test time.
    ASSERT_EQ(Run("piece.orv -o paced"), 0) << err;
    // Kept because the --fast run replaces err.
    const std::string pacedErr = err;
    ASSERT_EQ(Run("--fast piece.orv -o fast"), 0) << err;
    EXPECT_EQ(Slurp(dir / "paced.wav"), Slurp(dir / "fast.wav")) << "piece " << i;
    auto pacedLines = LogLines(pacedErr);
    auto fastLines = LogLines(err);
    ASSERT_EQ(pacedLines.size(), fastLines.size()) << "piece " << i;
    for (std::size_t l = 0; l < pacedLines.size(); ++l) {
      if (pacedLines[l].rfind("outName:", 0) == 0) continue;  // the names differ on purpose
      EXPECT_EQ(pacedLines[l], fastLines[l]) << "piece " << i;
    }
    // Progress and " done." (everything outside the log lines) match too.
    const std::regex logLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]*\n)");
    // With the log lines removed, what remains is the progress text with its carriage returns.
    EXPECT_EQ(std::regex_replace(pacedErr, logLine, ""), std::regex_replace(err, logLine, ""));
  }
}

TEST_F(Program, StandardOutputStreamEqualsTheFile) {
  const std::string piece = "t150o5l8cdefgab>c;o3l4ccgg";
  Put(dir / "piece.orv", piece);
  ASSERT_EQ(Run("--fast piece.orv"), 0) << err;
  ASSERT_EQ(Run("--fast --stdout piece.orv"), 0) << err;
  // The header is compared too, so the stream must carry the same sizes as the finished file.
  EXPECT_EQ(out, Slurp(dir / "piece.wav"));
  // piece.wav was there from the first run, so a second run that wrote to it would have left a
  // backup.
  EXPECT_FALSE(fs::exists(dir / "piece.wav~")) << "streaming makes no backup";
}

// An interrupted recording is still a valid WAV of what was recorded.
TEST_F(Program, InterruptionClosesAValidFile) {
  // The status is 128 plus the signal number: 2 gives 130 and 15 gives 143.
  const std::vector<std::pair<int, int>> cases = {{SIGINT, 130}, {SIGTERM, 143}};
  std::string longPiece = "l1";
  for (int i = 0; i < 4000; ++i) longPiece += "c";  // about 2 hours 13 minutes
  Put(dir / "long.orv", longPiece);
  for (const auto& [sig, expected] : cases) {
    fs::remove(dir / "long.wav");
    // The percent sign left from the previous round would end the wait below before this child has
    // recorded anything.
    fs::remove(dir / "stderr.txt");
    // fork and exec give the process id of the program itself; through a shell the signal could
    // reach the shell instead.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      // Redirected before exec, so the program inherits the file as its standard error and the
      // parent can watch its progress there.
      std::FILE* errFile = std::freopen("stderr.txt", "w", stderr);
      if (errFile == nullptr) ::_exit(98);
      ::execl(kProgram.c_str(), kProgram.c_str(), "long.orv", static_cast<char*>(nullptr));
      ::_exit(97);
    }
    // Wait until recording is under way.
    for (int i = 0; i < 200 && Slurp(dir / "stderr.txt").find("%") == std::string::npos; ++i) {
      // 200 rounds of 20 ms, so the wait gives up after about 4 seconds and the checks below
      // decide.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program has to handle the signal and exit in the normal way; if the signal ended it, the
    // message names which one.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), expected) << sig;
    const std::string wav = Slurp(dir / "long.wav");
    ASSERT_GT(wav.size(), 44u);
    // Both sizes in the header must agree with the real length, though the recording stopped
    // early.
    EXPECT_EQ(U32(wav, 4), wav.size() - 8) << sig;
    EXPECT_EQ(U32(wav, 40), wav.size() - 44) << sig;
    // The recording ends on a whole block of 32768 bytes, that is 8192 frames, and not in the
    // middle of one.
    EXPECT_EQ((wav.size() - 44) % 32768, 0u);
    const auto lines = LogLines(Slurp(dir / "stderr.txt"));
    ASSERT_FALSE(lines.empty());
    // The notice of the interruption is the last thing logged.
    EXPECT_NE(lines.back().find("interrupted by"), std::string::npos) << lines.back();
  }
}

}  // namespace

// Faults made real around the built program: closed descriptors, full disks
// and devices, a file system out of inodes, pipes closed early, outputs that
// must not be replaced, endless inputs and signals while reading. Each case
// runs the program as a child in a folder of its own and checks its status,
// its message and the files it left, read back: a header's sizes against
// the audio present, the audio against a render that went well, a backup
// against the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Child.h"
#include "support/Decoded.h"
#include "support/Files.h"
#include "support/LossyMatch.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::Count;
using testsupport::Decode;
using testsupport::Decoded;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;
using testsupport::U32;
using namespace std::chrono_literals;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

// Five seconds; and about 48 s, some 8 MB of WAV, for the disks too small
// for it.
const char* const kShort = "t150 @1 o5 l8 cdefgab>c<bagfedc\n";
const char* const kLong = "t120 @1 o4 l1 cdefgab>c<bagfedc cdefgab>c<bagfedc cdefgab>c<bagf\n";
// As long, in 48 FM tracks: on one thread it renders for a second or more,
// long enough to be interrupted on the way.
std::string heavy() {
  std::string track = kLong;
  track.replace(track.find("@1 "), 3, "@14 ");
  std::string text;
  for (int t = 0; t < 48; ++t) text += (t > 0 ? ";" : "") + track;
  return text;
}

struct Wav {
  bool valid = false;  // a header that describes exactly the bytes after it
  std::string data;
};

Wav ReadWav(const fs::path& p) {
  const std::string b = Slurp(p);
  Wav w;
  w.valid = b.size() >= 44 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 8, "WAVEfmt ") == 0 &&
            b.compare(36, 4, "data") == 0 && U32(b, 4) == b.size() - 8 &&
            U32(b, 40) == b.size() - 44 && (b.size() - 44) % 4 == 0;
  if (b.size() >= 44) w.data = b.substr(44);
  return w;
}

// The first frames of a reference WAV's samples.
std::vector<std::int16_t> ReferenceSamples(const std::string& wav, std::int64_t frames) {
  const std::size_t n =
      std::min<std::size_t>(2 * frames, wav.size() < 44 ? 0 : (wav.size() - 44) / 2);
  std::vector<std::int16_t> s(n);
  std::memcpy(s.data(), wav.data() + 44, 2 * n);
  return s;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("faults");
    // A test runner may ignore SIGPIPE; the program's own default is tested.
    std::signal(SIGPIPE, SIG_DFL);
    Put(dir / "short.orv", kShort);
    Put(dir / "long.orv", kLong);
    Put(dir / "heavy.orv", heavy());
  }
  void TearDown() override {
    for (const fs::path& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
    fs::remove_all(dir);
  }

  // Runs a shell command line in dir ("$P" is the program); keeps what it
  // wrote on standard error unless the line redirects it.
  int Shell(const std::string& line) {
    const std::string cmd = "cd '" + dir.string() + "' && P='" + kProgram + "' && " + line;
    const fs::path errFile = dir / "stderr.txt";
    const int status =
        std::system(("bash -c \"" + Escaped(cmd) + "\" 2>'" + errFile.string() + "'").c_str());
    err = Slurp(errFile);
    fs::remove(errFile);
    return ExitStatus(status);
  }
  static std::string Escaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    }
    return out;
  }

  // What a run that goes well writes for piece (a file in dir).
  std::string Reference(const std::string& piece) {
    fs::create_directories(dir / "ref");
    const std::string out = "ref/" + piece + ".wav";
    EXPECT_EQ(Shell("\"$P\" --fast " + piece + " -o " + out + " 2>/dev/null"), 0);
    return Slurp(dir / out);
  }

  // A tmpfs of its own at dir/name; empty, or why it cannot be mounted.
  std::string Mount(const std::string& name, const std::string& options) {
    const fs::path at = dir / name;
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      return std::string("mounting a tmpfs: ") + std::strerror(errno);
    }
    mounts.push_back(at);
    return "";
  }

  fs::path dir;
  std::string err;
  std::vector<fs::path> mounts;
};

// The three standard descriptors closed in turn: the closed one is never
// taken for a file, and nothing is read from or written to one.
TEST_F(Faults, ClosedStandardDescriptors) {
  const std::string reference = Reference("short.orv");
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o mix.flac 2>&-"), 0);
  EXPECT_EQ(Shell("\"$P\" --fast short.orv 2>&-"), 0);
  EXPECT_TRUE(Slurp(dir / "short.wav") == reference) << "no log line in the file";
  EXPECT_EQ(Shell("flac --silent --test mix.flac"), 0) << err;

  EXPECT_EQ(Shell("\"$P\" --fast --stdout short.orv >&-"), 1);
  EXPECT_NE(err.find("cannot write to standard output: it is closed"), std::string::npos) << err;
  EXPECT_EQ(Shell("\"$P\" --fast <&-"), 1);
  EXPECT_NE(err.find("cannot read <stdin>: standard input is closed"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// Where an output cannot be written whole: the file ends after its last
// whole frame or unit, its header says exactly what it holds, its audio is
// the start of the full render, and one line says where it stopped.
TEST_F(Faults, DisksThatFillUpEndTheFilesOnWhatTheyHold) {
  if (const std::string why = Mount("small", "size=256k"); !why.empty()) GTEST_SKIP() << why;
  const std::string reference = Reference("long.orv");
  ASSERT_GT(reference.size(), std::size_t{4} << 20);
  struct Case {
    std::string args;
    std::string file;
    int outputs;  // that may be lost
  };
  const Case cases[] = {
      {"-o small/long.wav", "small/long.wav", 1},
      {"-o small/long.flac", "small/long.flac", 1},
      {"-o small/long.ogg", "small/long.ogg", 1},
      {"-o small/long.mp3", "small/long.mp3", 1},
      {"--stdout >small/long.wav", "small/long.wav", 1},
      {"--stems -o small/stems.wav", "small/stems.track1.wav", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (const auto& f : fs::directory_iterator(dir / "small")) fs::remove(f.path());
    EXPECT_EQ(Shell("\"$P\" --fast long.orv " + c.args), 1);
    EXPECT_GE(Count(err, "No space left on device"), 1) << err;
    EXPECT_LE(Count(err, "No space left on device"), c.outputs) << "one line for each: " << err;
    EXPECT_NE(err.find("is incomplete: writing samples: write: No space left on device; it holds "
                       "the first 0:"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("done."), std::string::npos) << "the render stops: " << err;
    const fs::path file = dir / c.file;
    ASSERT_TRUE(fs::exists(file)) << err;
    if (c.file.ends_with(".wav")) {
      const Wav wav = ReadWav(file);
      EXPECT_TRUE(wav.valid);
      EXPECT_GT(wav.data.size(), 100000u);
      EXPECT_TRUE(IsPrefix(wav.data, reference.substr(44))) << "every sample in its place";
      const Decoded read = Decode(file);
      EXPECT_TRUE(read.opened);
      EXPECT_TRUE(read.samples == ReferenceSamples(reference, read.Frames()) &&
                  2 * read.samples.size() == wav.data.size())
          << "libsndfile reads the same samples";
      continue;
    }
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.opened);
    EXPECT_GT(d.samples.size(), 10000u);
    EXPECT_EQ(d.declared * 2, static_cast<std::int64_t>(d.samples.size()));
    if (c.file.ends_with(".flac")) {
      const std::string bytes(reinterpret_cast<const char*>(d.samples.data()), 2 * d.samples.size());
      EXPECT_TRUE(IsPrefix(bytes, reference.substr(44)));
      EXPECT_EQ(Shell("flac --silent --test " + c.file + " 2>/dev/null"), 0);
      continue;
    }
    // A lossy file's sound follows the start of the full render as far as
    // it goes.
    const std::vector<std::int16_t> start = ReferenceSamples(reference, d.Frames());
    ASSERT_EQ(static_cast<std::int64_t>(start.size()), 2 * d.Frames());
    EXPECT_GE(testsupport::MatchLossy(start, d.samples).lowBandDb, 15);
  }
}

// A device is written in place: /dev/full fails at the first write (one
// line, status 1, never a flood), /dev/null takes everything; neither, nor
// a FIFO, is moved aside, and a symbolic link stays a link.
TEST_F(Faults, DevicesFifosAndLinksAreWrittenInPlace) {
  const std::string reference = Reference("short.orv");
  fs::create_symlink("/dev/full", dir / "full.wav");
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o full.wav"), 1);
  EXPECT_NE(err.find("the WAV file full.wav is incomplete: writing the WAV header (RIFF): write: "
                     "No space left on device; it holds no audio"),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_symlink(dir / "full.wav"));
  EXPECT_FALSE(fs::exists(dir / "full.wav~"));
  EXPECT_EQ(Shell("\"$P\" long.orv --stdout >/dev/full"), 1) << "it stops at once";
  EXPECT_EQ(Count(err, "No space left on device"), 1) << err;

  fs::create_symlink("/dev/null", dir / "null.wav");
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o null.wav"), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "null.wav"));
  // A name in /dev is taken as it is, without an extension.
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o /dev/null"), 0) << err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists("/dev/null~") || fs::exists("/dev/null.wav"));
  EXPECT_EQ(Shell("\"$P\" --fast short.orv --stems -o /dev/null"), 2);
  EXPECT_NE(err.find("--stems writes one file per track beside the output, and /dev/null is a "
                     "device"),
            std::string::npos)
      << err;
  // /dev/stdout is the descriptor, whatever it is open on: a pipe gets the
  // stream, a file is written in place (not moved aside) and finished.
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o /dev/stdout | cat >piped.wav"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "piped.wav") == reference);
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o /dev/stdout >redirected.wav"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "redirected.wav") == reference);
  EXPECT_FALSE(fs::exists(dir / "redirected.wav~"));

  // A FIFO gets the stream's header, with its sizes up front.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  EXPECT_EQ(Shell("(cat pipe.wav >piped.wav &) && \"$P\" --fast short.orv -o pipe.wav"), 0) << err;
  ASSERT_TRUE(Child::WaitFor([&] { return Slurp(dir / "piped.wav").size() == reference.size(); }, 10s));
  EXPECT_TRUE(Slurp(dir / "piped.wav") == reference);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.wav"));
  EXPECT_FALSE(fs::exists(dir / "pipe.wav~"));

  // A link to a file: the file it leads to is kept as its backup and
  // replaced, the link stays.
  fs::create_directories(dir / "store");
  Put(dir / "store" / "real.wav", "old take");
  fs::create_symlink("store/real.wav", dir / "link.wav");
  EXPECT_EQ(Shell("\"$P\" --fast short.orv -o link.wav"), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
  EXPECT_TRUE(Slurp(dir / "store" / "real.wav") == reference);
  EXPECT_EQ(Slurp(dir / "store" / "real.wav~"), "old take");
  EXPECT_FALSE(fs::exists(dir / "link.wav~"));
}

// Outputs that are refused before anything moves: a directory, the input
// itself, the input's backup, a backup name too long, a file system out of
// inodes. The old file stays as it was and no backup is made.
TEST_F(Faults, RefusedOutputsLeaveTheOldFileAlone) {
  const std::string name255 = std::string(251, 'n') + ".wav";
  struct Case {
    std::string args;
    std::string output;  // holds "old" before the run (a folder for "hello.wav")
    std::string line;
  };
  std::vector<Case> cases = {
      {"short.orv -o hello.wav", "hello.wav", "cannot write hello.wav: it is a directory"},
      {"--force take.wav -o take.wav", "take.wav", "refusing to write take.wav: it is the input"},
      {"--force song.wav~ -o song.wav", "song.wav",
       "refusing to write song.wav: its backup song.wav~ would replace the input"},
      {"short.orv -o " + name255, name255,
       "keeping the old " + name255 + " as " + name255 + "~: File name too long"},
  };
  const std::string why = Mount("full", "size=1m,nr_inodes=3");
  if (why.empty()) {
    // The mount's root takes one inode, the old file another, a filler the
    // last.
    Put(dir / "full" / "filler", "");
    cases.push_back({"short.orv -o full/song.wav", "full/song.wav",
                     "cannot make a new full/song.wav beside the old one: open "});
  }
  fs::create_directories(dir / "hello.wav");
  Put(dir / "take.wav", "old");
  Put(dir / "song.wav~", kShort);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    if (c.output != "hello.wav") Put(dir / c.output, "old");
    EXPECT_EQ(Shell("\"$P\" --fast " + c.args), 1);
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    if (c.output == "hello.wav") {
      EXPECT_TRUE(fs::is_directory(dir / "hello.wav"));
    } else {
      EXPECT_EQ(Slurp(dir / c.output), "old");
    }
    if (c.output != "song.wav") {
      std::error_code tooLong;
      EXPECT_FALSE(fs::exists(dir / (c.output + "~"), tooLong));
    }
  }
  EXPECT_EQ(Slurp(dir / "song.wav~"), kShort) << "the input is untouched";
  if (!why.empty()) GTEST_SKIP() << "the case out of inodes: " << why;
}

// A pipe that closes early: the default SIGPIPE ends the program (141, as
// documented); with SIGPIPE ignored, one line and status 1.
TEST_F(Faults, APipeClosedEarly) {
  EXPECT_EQ(Shell("\"$P\" --fast --stdout long.orv | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}"),
            141);
  EXPECT_EQ(Shell("trap '' PIPE; \"$P\" --fast --stdout long.orv | head -c 1000 >/dev/null; "
                  "exit ${PIPESTATUS[0]}"),
            1);
  EXPECT_EQ(Count(err, "Broken pipe"), 1) << err;
  EXPECT_NE(err.find("the WAV file on standard output is incomplete: writing samples: write: "
                     "Broken pipe"),
            std::string::npos)
      << err;
}

// Inputs without end, or binary, are refused from what is read first, at
// once and in bounded memory; a line of any length is read whole.
TEST_F(Faults, InputsAreReadInBoundedSteps) {
  EXPECT_EQ(Shell("yes c | \"$P\" --fast"), 1);
  EXPECT_NE(err.find("refusing <stdin>: more than 16 MiB of text; a piece may have at most 16 MiB "
                     "(16777216 bytes)"),
            std::string::npos)
      << err;
  EXPECT_EQ(Shell("\"$P\" --fast /dev/urandom -o random"), 1);
  EXPECT_NE(err.find("refusing /dev/urandom: not MML text"), std::string::npos) << err;
  EXPECT_EQ(Shell("truncate -s 17M big.orv && \"$P\" --fast big.orv"), 1);
  EXPECT_NE(err.find("refusing big.orv: 17825792 bytes of text; a piece may have at most 16 MiB"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir / "out.wav") || fs::exists(dir / "random.wav") ||
               fs::exists(dir / "big.wav"));

  // A line of 70 KiB of blanks, then the piece: all of it sounds.
  Put(dir / "wide.orv", std::string(70 * 1024, ' ') + "\n" + kShort);
  EXPECT_EQ(Shell("\"$P\" --check wide.orv"), 0) << err;
  EXPECT_EQ(Shell("\"$P\" --fast wide.orv"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "wide.wav") == Reference("short.orv"));
}

// SIGINT while the program waits for its input (standard input, a FIFO
// without a writer) ends it with status 130.
TEST_F(Faults, AnInterruptWhileReadingEndsWith130) {
  ASSERT_EQ(::mkfifo((dir / "fifo.orv").c_str(), 0644), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fast", "fifo.orv"}, std::vector<std::string>{"--fast"}}) {
    std::array<int, 2> fds{};
    ASSERT_EQ(::pipe(fds.data()), 0);
    // Standard input a pipe that nothing is written to.
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    Child child(kProgram, args, dir);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(fds[0]);
    ASSERT_TRUE(Child::WaitFor([&] { return child.Err().find("outName:") != std::string::npos; },
                               10s));
    std::this_thread::sleep_for(200ms);
    child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(10s), 130) << child.Err();
    EXPECT_NE(child.Err().find("interrupted by SIGINT"), std::string::npos) << child.Err();
    ::close(fds[1]);
  }
}

// An interrupted --stdout into a file is finished as a file is: its header
// gives the data it holds.
TEST_F(Faults, AnInterruptedStreamIntoAFileIsPatched) {
  Child child("/bin/sh",
              {"-c", "exec '" + kProgram + "' --threads 1 --stdout heavy.orv >streamed.wav"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return child.Err().find('%') != std::string::npos; }, 10s));
  std::this_thread::sleep_for(300ms);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(10s), 130) << child.Err();
  const Wav wav = ReadWav(dir / "streamed.wav");
  EXPECT_TRUE(wav.valid);
  EXPECT_GT(wav.data.size(), 0u);
  const std::string reference = Reference("heavy.orv");
  EXPECT_TRUE(IsPrefix(wav.data, reference.substr(44)));
  const Decoded read = Decode(dir / "streamed.wav");
  EXPECT_TRUE(read.opened);
  EXPECT_TRUE(read.samples == ReferenceSamples(reference, read.Frames()) &&
              2 * read.samples.size() == wav.data.size())
      << "libsndfile reads the same samples";
}

// Pieces beyond what a render may take are refused before any file is
// touched, with the figures: a million voices, more stems than a render
// writes or than the process may have files open.
TEST_F(Faults, PiecesBeyondTheBudgetAreRefused) {
  const auto tracks = [](const std::string& head, int n) {
    std::string text = head;
    for (int t = 0; t < n; ++t) text += "c;";
    return text + "\n";
  };
  Put(dir / "poly.orv", tracks("#USING POLY 64 force\n", 16000));
  Put(dir / "poly.wav", "old");
  EXPECT_EQ(Shell("\"$P\" poly.orv"), 1);
  EXPECT_NE(err.find("refusing poly.orv: its 16000 tracks have 1024000 voices in all, more than "
                     "the 65536 a render may have (13 KiB each: about 13 GiB)"),
            std::string::npos)
      << err;
  EXPECT_EQ(Slurp(dir / "poly.wav"), "old");
  EXPECT_FALSE(fs::exists(dir / "poly.wav~"));

  Put(dir / "many.orv", tracks("", 2000));
  EXPECT_EQ(Shell("\"$P\" --stems many.orv"), 2);
  EXPECT_NE(err.find("orvello2wav: --stems: the piece has 2000 tracks, more stems than the 1024 a "
                     "render writes"),
            std::string::npos)
      << err;
  Put(dir / "hundred.orv", tracks("", 100));
  EXPECT_EQ(Shell("ulimit -n 64 && \"$P\" --stems hundred.orv"), 2);
  EXPECT_NE(err.find("the piece has 100 tracks, and this process may have 64 files open"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir / "many.wav") || fs::exists(dir / "hundred.wav"));
  // Within the hard limit, the soft one is raised: 100 stems are written.
  EXPECT_EQ(Shell("ulimit -S -n 64 && \"$P\" --stems hundred.orv"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "hundred.track100.wav"));
}

// The arithmetic of extreme values: an FM timbre's total level of 2^63-1,
// a start time of a billion hours. The sanitizer builds run these too.
TEST_F(Faults, ExtremeValuesGiveSaneResults) {
  // AL FB, then each operator's AR DR SR RR SL TL KS ML DT1 DT2 AME.
  std::string timbre = "#OPM@1{4 5";
  for (int op = 0; op < 4; ++op) timbre += " 31 5 0 0 0 9223372036854775807 1 1 3 0 0";
  Put(dir / "loud.orv", timbre + "}\n@14-1 v15 o4 c\n");
  EXPECT_EQ(Shell("\"$P\" --fast loud.orv"), 0) << err;
  EXPECT_TRUE(ReadWav(dir / "loud.wav").valid);
  EXPECT_EQ(Shell("\"$P\" --fast short.orv --start 999999999:59:59"), 2);
  EXPECT_NE(err.find("--start 59999999999:59.000 is past the end of the render (0:06.130)"),
            std::string::npos)
      << err;
}

}  // namespace

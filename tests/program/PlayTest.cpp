// --play on the test sound server: what the sink's monitor records against
// the --fast render, pacing, interruption, and no sound output at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Child.h"
#include "support/Files.h"
#include "support/SoundCapture.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
// Two tracks, two seconds of notes (then the piece's tail of silence).
const std::string kTune = "t120 l8 o5 @1 cdefgab>c;\nl4 o3 @2 c g e g;\n";

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("play");
    Put(dir / "tune.orv", kTune);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in dir (environment first, then the arguments).
  int Run(const std::string& args, const std::string& env = "") {
    const std::string cmd = "cd '" + dir.string() + "' && " + env + " '" + kProgram + "' " + args +
                            " >stdout.bin 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    err = Slurp(dir / "stderr.txt");
    return ExitStatus(status);
  }

  // The samples of a --fast render with these options.
  std::vector<std::int16_t> Reference(const std::string& options) {
    EXPECT_EQ(Run("--fast " + options + " -o reference.wav tune.orv"), 0) << err;
    const std::string wav = Slurp(dir / "reference.wav");
    fs::remove(dir / "reference.wav");
    return testsupport::Samples(wav, 44);
  }

  fs::path dir;
  std::string err;
};

// The monitor hears exactly the --fast render (from the first sounding
// frame on, to the last frame of the tail: the end drains the device), and
// no faster than real time. Each way to the sink, with the options that
// choose what is played.
TEST_F(Play, TheSinkHearsTheFastRenderBitForBitInRealTime) {
  if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
  struct Case {
    const char* what;
    std::string device;
    std::string options;
    bool toFile;
  };
  const std::vector<Case> cases = {
      {"PulseAudio, the whole piece, no file", "", "", false},
      {"ALSA's pulse plugin, a span, with a file", "--device alsa:pulse", "--start 0.5 --end 2.5",
       true},
      {"the PulseAudio sink by name, a track muted", "--device " + testsupport::TestSink(),
       "--mute 1 --end 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::int16_t> reference = Reference(c.options);
    ASSERT_FALSE(reference.empty());
    const std::string file = c.toFile ? " -o played.wav" : "";
    testsupport::SoundCapture capture(dir / "capture.raw");
    const auto begun = Clock::now();
    ASSERT_EQ(Run("--play " + c.device + " " + c.options + file + " tune.orv"), 0) << err;
    const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    std::size_t offset = 0;
    EXPECT_EQ(testsupport::Unaligned(capture.Stop(), reference, offset), "");
    EXPECT_GE(seconds, static_cast<double>(reference.size() / 2) / 44100.0);
    if (c.toFile) {
      EXPECT_EQ(testsupport::Samples(Slurp(dir / "played.wav"), 44), reference);
    } else {
      // Nothing written: no file and no backup.
      EXPECT_FALSE(fs::exists(dir / "tune.wav"));
      EXPECT_FALSE(fs::exists(dir / "tune.wav~"));
    }
    fs::remove(dir / "played.wav");
    fs::remove(dir / "capture.raw");
  }
}

// On a terminal: the position line counts up (the time, the bar and the
// beat), Ctrl-C stops at once with status 130 and the line ended, so the
// prompt starts on a line of its own.
TEST_F(Play, InterruptStopsAtOnceAndEndsThePositionLine) {
  if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
  testsupport::Child child(kProgram, {"--play", "tune.orv"}, dir, true);
  ASSERT_TRUE(testsupport::Child::WaitFor(
      [&] { return child.Terminal().find("0:01 / 0:05") != std::string::npos; },
      std::chrono::seconds(10)))
      << child.Terminal();
  const auto signalled = Clock::now();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(std::chrono::seconds(5)), 130);
  // Four seconds of the piece are left: a stop that waited for the device
  // to play out, or for the render, would take seconds, not a fraction.
  EXPECT_LT(Clock::now() - signalled, std::chrono::milliseconds(1000));
  const std::string shown = child.Terminal();
  // With the bar and beat heard: at tempo 120 a beat is half a second.
  EXPECT_NE(shown.find("\r0:00 / 0:05  bar 1 beat 1\r0:00 / 0:05  bar 1 beat 2"
                       "\r0:01 / 0:05  bar 1 beat 3"),
            std::string::npos)
      << shown;
  const std::size_t last = shown.rfind(" / 0:05");
  ASSERT_NE(last, std::string::npos);
  const std::size_t interrupted = shown.find("interrupted by SIGINT", last);
  ASSERT_NE(interrupted, std::string::npos) << shown;
  EXPECT_NE(shown.substr(last, interrupted - last).find('\n'), std::string::npos)
      << "the position line is not ended: " << shown;
}

// No server and no ALSA device: status 1, a message that names both, and
// no file. The server named does not exist and ALSA's configuration has no
// devices, whatever the machine has.
TEST_F(Play, NoSoundOutputNamesWhatWasTried) {
  Put(dir / "no-devices.conf", "");
  const std::string env = "PULSE_SERVER=unix:" + (dir / "no-server").string() +
                          " ALSA_CONFIG_PATH=" + (dir / "no-devices.conf").string();
  EXPECT_EQ(Run("--play tune.orv", env), 1);
  for (const std::string& named :
       {std::string("no sound output could be opened"), "PulseAudio (unix:" + (dir / "no-server").string(),
        std::string("ALSA (device \"default\")")}) {
    EXPECT_NE(err.find(named), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(dir / "tune.wav"));
}

}  // namespace

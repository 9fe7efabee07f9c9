// Playing loops on the test sound server: a loop until Ctrl-C, passes and a fade, a span repeated, across saves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Child.h"
#include "support/Files.h"
#include "support/SoundCapture.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;
using Samples = std::vector<std::int16_t>;
using namespace std::chrono_literals;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
// A beat of intro, then a loop of half a second (four eighths at 240).
const std::string kLoop = "t240 l8 o5 @1 c4 ! c e g e ;\nl4 o3 @2 c ! c g\n";
constexpr std::int64_t kPass = 22050;
// Two seconds of notes, no loop.
const std::string kTune = "t120 l8 o5 @1 cdefgab>c;\nl4 o3 @2 c g e g;\n";

class LoopPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
    dir = testsupport::FreshTestDir("loopplay");
    Put(dir / "loop.orv", kLoop);
    Put(dir / "tune.orv", kTune);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  // The samples of a render of a piece in dir with these options.
  Samples Render(const std::string& piece, const std::string& options) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' " + options +
                            " -o reference.wav " + piece + " 2>/dev/null";
    EXPECT_EQ(ExitStatus(std::system(cmd.c_str())), 0) << cmd;
    const std::string wav = Slurp(dir / "reference.wav");
    fs::remove(dir / "reference.wav");
    return testsupport::Samples(wav.substr(44, testsupport::U32(wav, 40)));
  }
  static Samples Frames(const Samples& s, std::int64_t from, std::int64_t to) {
    return Samples(s.begin() + 2 * from, s.begin() + 2 * to);
  }

  fs::path dir;
};

// Without --loops the loop plays until Ctrl-C: the line counts the passes,
// and what is heard is the render of as many passes.
TEST_F(LoopPlay, ALoopPlaysUntilCtrlCAndTheLineCountsThePasses) {
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "loop.orv"}, dir, true);
  ASSERT_TRUE(Child::WaitFor([&] { return child.Terminal().find("pass 6") != std::string::npos; },
                             15s))
      << child.Terminal();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(5s), 130);
  const std::string shown = child.Terminal();
  for (const char* pass : {"bar 1 beat 2  pass 1", "pass 2", "pass 5"}) {
    EXPECT_NE(shown.find(pass), std::string::npos) << pass << " in " << shown;
  }
  EXPECT_EQ(shown.find(" of "), std::string::npos) << "no end to the passes: " << shown;
  EXPECT_NE(shown.find("Total time until stopped (intro 250ms, loop 500ms)"), std::string::npos)
      << shown;
  // Five whole passes were heard: they are the render of ten, as far.
  const Samples reference = Frames(Render("loop.orv", "--loops 10"), 0, 11025 + 5 * kPass);
  std::size_t offset = 0;
  EXPECT_EQ(testsupport::Unaligned(capture.Stop(), reference, offset), "");
}

TEST_F(LoopPlay, WithLoopsItPlaysThePassesAndTheFadeAndEnds) {
  const Samples reference = Render("loop.orv", "--loops 3 --fade 0.5");
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "--loops", "3", "--fade", "0.5", "loop.orv"}, dir, true);
  EXPECT_EQ(child.Wait(15s), 0) << child.Terminal();
  EXPECT_NE(child.Terminal().find("pass 3 of 3"), std::string::npos) << child.Terminal();
  std::size_t offset = 0;
  EXPECT_EQ(testsupport::Unaligned(capture.Stop(), reference, offset), "");
}

// A span repeated for practice: heard again and again, with no gap, each
// time the frames of the full render.
TEST_F(LoopPlay, RepeatPlaysTheSpanAgainAndAgain) {
  const Samples full = Render("tune.orv", "");
  const Samples span = Frames(full, 22050, 66150);
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "--start", "0.5", "--end", "1.5", "--repeat", "tune.orv"}, dir,
              true);
  ASSERT_TRUE(Child::WaitFor([&] { return child.Terminal().find("repeat 4") != std::string::npos; },
                             15s))
      << child.Terminal();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(5s), 130);
  Samples three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), span.begin(), span.end());
  std::size_t offset = 0;
  EXPECT_EQ(testsupport::Unaligned(capture.Stop(), three, offset), "");
  EXPECT_NE(child.Terminal().find("0:01 / 0:05  bar 1 beat 3  repeat 2"), std::string::npos)
      << child.Terminal();
}

// A save goes on repeating the span, now of the new version.
TEST_F(LoopPlay, RepeatGoesOnAcrossWatchSaves) {
  const std::string second = "t120 l8 o4 @2 cegb>dfac;\n";
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "--watch", "--start", "0.5", "--end", "1.5", "--repeat", "tune.orv"},
              dir);
  ASSERT_TRUE(Child::WaitFor([&] { return child.Err().find("playing on ") != std::string::npos; }, 10s))
      << child.Err();
  std::this_thread::sleep_for(1500ms);
  Put(dir / "tune.orv", second);
  ASSERT_TRUE(Child::WaitFor([&] { return child.Err().find("saved: playing again") != std::string::npos; },
                             10s))
      << child.Err();
  // Two more times of the new span.
  std::this_thread::sleep_for(3500ms);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(5s), 130);
  const Samples heard = capture.Stop();
  Put(dir / "new.orv", second);
  const Samples span = Frames(Render("new.orv", ""), 22050, 66150);
  // The new span, whole, twice in a row, in what was heard at the end.
  Samples twice = span;
  twice.insert(twice.end(), span.begin(), span.end());
  const auto found = std::search(heard.begin(), heard.end(), twice.begin(), twice.end());
  EXPECT_NE(found, heard.end()) << "the new version's span, twice over, is not heard";
}

}  // namespace

// --watch on a child process: saves in place and by rename, each followed by
// a whole new output and the new warnings; with --play, playing on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
using testsupport::Count;
using testsupport::Put;
using testsupport::Slurp;
using namespace std::chrono_literals;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
const char* kWatching = "watching tune.orv: save it to render again";

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("watch");
    fs::create_directories(dir / "reference");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The bytes a plain --fast run gives for text.
  std::string Render(const std::string& text, const std::string& options = "") {
    Put(dir / "reference" / "tune.orv", text);
    const std::string cmd = "cd '" + (dir / "reference").string() + "' && '" + kProgram +
                            "' --fast " + options + " -o out.wav tune.orv 2>/dev/null";
    EXPECT_EQ(testsupport::ExitStatus(std::system(cmd.c_str())), 0);
    return Slurp(dir / "reference" / "out.wav");
  }

  // Plays first with --play --watch, saves second while it plays and
  // checks where the new version played on from (the test below).
  void PlaysOnFromTheTickHeard(const std::string& first, const std::string& second,
                               double tempoRatio);

  fs::path dir;
};

TEST_F(Watch, EachSaveReplacesTheOutputWholeAndPrintsItsWarnings) {
  const std::vector<std::string> versions = {"l8 o5 cdef;\n", "l8 o5 gfed Y;\n",
                                             "l8 o4 ccgg J;\n"};
  struct Save {
    const char* how;
    std::function<void(const std::string&)> save;
    const char* warned;
  };
  const std::vector<Save> saves = {
      {"in place", [&](const std::string& t) { Put(dir / "tune.orv", t); }, "'y'"},
      {"a new file renamed over it",
       [&](const std::string& t) {
         Put(dir / ".tune.orv.new", t);
         fs::rename(dir / ".tune.orv.new", dir / "tune.orv");
       },
       "'j'"},
  };
  Put(dir / "tune.orv", versions[0]);
  Child child(kProgram, {"--watch", "--fast", "tune.orv", "-o", "out.wav"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 10s))
      << child.Err();
  EXPECT_EQ(Slurp(dir / "out.wav"), Render(versions[0]));
  EXPECT_EQ(Count(child.Err(), "--- Warnings ---"), 0);

  for (std::size_t i = 0; i < saves.size(); ++i) {
    SCOPED_TRACE(saves[i].how);
    // A reader of the old output keeps reading the old output, whole.
    const int reader = ::open((dir / "out.wav").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    const std::string before = Slurp(dir / "out.wav");
    saves[i].save(versions[i + 1]);
    ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == int(i) + 2; }, 10s))
        << child.Err();
    EXPECT_EQ(Slurp(dir / "out.wav"), Render(versions[i + 1]));
    std::string old(before.size() + 1, '\0');
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), static_cast<ssize_t>(before.size()));
    old.resize(before.size());
    EXPECT_EQ(old, before) << "the old output was written over in place";
    ::close(reader);
    const std::string err = child.Err();
    const std::size_t lastRender = err.rfind("saved: tune.orv");
    ASSERT_NE(lastRender, std::string::npos) << err;
    EXPECT_NE(err.find(saves[i].warned, lastRender), std::string::npos) << err;
    EXPECT_EQ(Count(err, "replaced out.wav"), int(i) + 2);
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
        << "left behind: " << entry.path();
  }
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 130);
}

// Stems of tracks a new version no longer sounds go with the render that
// replaces them; an interrupted render keeps the last whole output and says
// so; the input itself is never the output.
TEST_F(Watch, StemsFollowTheVersionAndAnInterruptKeepsTheLastOutput) {
  Put(dir / "tune.orv", "l8 o5 cdef; l8 o4 gfed; l8 o3 ccgg\n");
  Child child(kProgram, {"--watch", "--fast", "--stems", "tune.orv", "-o", "out.wav"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 10s))
      << child.Err();
  for (int t = 1; t <= 3; ++t) EXPECT_TRUE(fs::exists(dir / ("out.track" + std::to_string(t) + ".wav")));
  Put(dir / "tune.orv", "l8 o5 cdef; r1\n");
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 2; }, 10s))
      << child.Err();
  EXPECT_TRUE(fs::exists(dir / "out.track1.wav"));
  EXPECT_FALSE(fs::exists(dir / "out.track2.wav")) << "a track that is silent now";
  EXPECT_FALSE(fs::exists(dir / "out.track3.wav")) << "a track that is gone";
  const std::string kept = Slurp(dir / "out.wav");
  // A long version, interrupted while it renders.
  Put(dir / "tune.orv", "l1 o5 " + std::string(4000, 'c') + "\n");
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), "saved: tune.orv") == 2; }, 10s));
  std::this_thread::sleep_for(300ms);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(10s), 130);
  EXPECT_NE(child.Err().find("the partial render is discarded; out.wav stays as it was"),
            std::string::npos)
      << child.Err();
  EXPECT_EQ(Slurp(dir / "out.wav"), kept);

  // Each render would be a save that starts the next.
  Put(dir / "take.wav", "l8 cdef\n");
  Child same(kProgram, {"--watch", "--fast", "--force", "take.wav", "-o", "take.wav"}, dir);
  EXPECT_EQ(same.Wait(10s), 1) << same.Err();
  EXPECT_NE(same.Err().find("refusing to write take.wav: it is the input"), std::string::npos)
      << same.Err();
  EXPECT_EQ(Slurp(dir / "take.wav"), "l8 cdef\n");
}

// A definition deleted and the file saved: the new render is the new text's
// alone, as a fresh process makes it, not the old timbre, wave and gain still
// in force. The other way round too: a definition added takes effect.
TEST_F(Watch, DeletingADefinitionGivesTheFreshRender) {
  std::string timbre;
  for (int i = 0; i < 46; ++i) timbre += std::to_string((i * 7) % 13) + " ";
  const std::string plays = "t150 @14-1 l8 o5 cdeg; @13-1 l8 o4 gfec; @10-1 o3 c2";
  const std::string defining = "#OPM@1{" + timbre + "}\n#FMGAIN 100\n#WAV13 1,00ff40c0\n"
                               "#WAV10 1,0123456789abcdeffedcba9876543210\n" + plays + "\n";
  const std::string plain = plays + "\n";
  Put(dir / "tune.orv", defining);
  Child child(kProgram, {"--watch", "tune.orv", "-o", "out.wav"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 10s))
      << child.Err();
  const std::string first = Slurp(dir / "out.wav");
  EXPECT_EQ(first, Render(defining));
  int renders = 1;
  for (const std::string* text : {&plain, &defining, &plain}) {
    Put(dir / "tune.orv", *text);
    ++renders;
    ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == renders; }, 10s))
        << child.Err();
    EXPECT_EQ(Slurp(dir / "out.wav"), Render(*text)) << "render " << renders;
  }
  EXPECT_NE(Render(plain), first) << "the definitions are heard";
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 130);
}

// An included file is watched as the piece is: saving it renders again, and
// so does a file appearing where an include line looked for it.
TEST_F(Watch, SavingAnIncludedFileRendersAgain) {
  fs::create_directories(dir / "lib");
  Put(dir / "lib" / "sounds.orv", "$s=l8 o5;\n");
  Put(dir / "tune.orv", "#INCLUDE \"lib/sounds.orv\"\n#INCLUDE \"later.orv\"\n$s cdef\n");
  Child child(kProgram, {"--watch", "tune.orv", "-o", "out.wav"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 10s))
      << child.Err();
  EXPECT_NE(child.Err().find("tune.orv:2:1: the included file 'later.orv' is not found"),
            std::string::npos)
      << child.Err();
  EXPECT_TRUE(Slurp(dir / "out.wav") == Render("l8 o5 cdef\n"));

  Put(dir / "lib" / "sounds.orv", "$s=l8 o4 Y;\n");
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 2; }, 10s))
      << child.Err();
  EXPECT_TRUE(Slurp(dir / "out.wav") == Render("l8 o4 Y cdef\n"));
  EXPECT_NE(child.Err().find("lib/sounds.orv:1:10: unsupported command 'y' (track 1) (in $s, "
                             "called at tune.orv:3:1) (included from tune.orv:1:1)"),
            std::string::npos)
      << child.Err();

  Put(dir / "later.orv", "g\n");
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 3; }, 10s))
      << child.Err();
  EXPECT_TRUE(Slurp(dir / "out.wav") == Render("g l8 o4 Y cdef\n"));
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 130);
}

// A save while playing: the new version plays on from the tick the old one
// was heard at, to its end, exactly as its render has it there. tempoRatio
// is how much longer a tick of the new version lasts than one of the old:
// where an edit moved the tempo, the same tick is another second.
void Watch::PlaysOnFromTheTickHeard(const std::string& first, const std::string& second,
                                     double tempoRatio) {
  Put(dir / "tune.orv", first);
  const std::vector<std::int16_t> before = testsupport::Samples(Render(first), 44);
  const std::vector<std::int16_t> after = testsupport::Samples(Render(second), 44);
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "--watch", "tune.orv"}, dir);
  // "playing on " with its blank: the output line before says "playing only".
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), "playing on ") == 1; }, 10s))
      << child.Err();
  std::this_thread::sleep_for(1500ms);
  Put(dir / "tune.orv", second);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 15s))
      << child.Err();
  const std::string err = child.Err();
  const std::string again = "saved: playing again from 0:0";
  const std::size_t told = err.find(again);
  ASSERT_NE(told, std::string::npos) << err;
  // m:ss.sss, to the millisecond, then the bar and beat of that tick.
  const double seconds = std::stod(err.substr(told + again.size(), 5));
  EXPECT_GE(seconds, 1.0 * tempoRatio);
  EXPECT_LT(seconds, 3.0 * tempoRatio);
  EXPECT_EQ(err.substr(told + again.size() + 5, 6), " (bar ") << err;
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 130);
  const std::vector<std::int16_t> heard = capture.Stop();

  // The recording ends as the new version's render ends: line up the last
  // sounding samples, then see how far back the two agree. They must agree
  // from where playing went on, to the end.
  const auto lastSound = [](const std::vector<std::int16_t>& v) {
    std::size_t i = v.size();
    while (i > 0 && v[i - 1] == 0) --i;
    return (i + 1) / 2 * 2;
  };
  const auto firstSound = [](const std::vector<std::int16_t>& v) {
    std::size_t i = 0;
    while (i < v.size() && v[i] == 0) ++i;
    return i / 2 * 2;
  };
  std::size_t h = lastSound(heard);
  std::size_t agreed = lastSound(after);
  ASSERT_GT(h, 0u) << "nothing was heard";
  while (h > 0 && agreed > 0 && heard[h - 1] == after[agreed - 1]) {
    --h;
    --agreed;
  }
  std::int64_t from = static_cast<std::int64_t>(agreed / 2);
  const auto position = static_cast<std::int64_t>(seconds * 44100);
  // Silence the new version has just before the position told agrees with
  // the silence the old one was heard in there (a gap between notes), so
  // the agreement may reach back across it, but no further.
  std::int64_t silentBefore = 0;
  const auto sample = [&](std::int64_t frame, int c) {
    return after[static_cast<std::size_t>(2 * frame + c)];
  };
  while (position - silentBefore - 1 >= 0 &&
         2 * (position - silentBefore - 1) + 1 < static_cast<std::int64_t>(after.size()) &&
         sample(position - silentBefore - 1, 0) == 0 && sample(position - silentBefore - 1, 1) == 0) {
    ++silentBefore;
  }
  EXPECT_LE(from, position + 23) << "the new version plays on from frame " << from
                                 << ", later than the position told";
  EXPECT_GE(from, position - silentBefore - 23)
      << "the new version plays on from frame " << from << ", earlier than the position told ("
      << position << ", after " << silentBefore << " frames of silence)";
  // Within that silence the two cannot be told apart: the switch is where
  // the position says.
  if (from < position) {
    h += static_cast<std::size_t>(2 * (position - from));
    from = position;
  }
  // And that is the tick where the listener was: the old version was heard
  // up to there (its start lined up by its first sound). Nothing unheard is
  // skipped (a tick of the old version, 230 frames at 120, for rounding
  // down to it, and 10 ms); the device's delay, estimated, may make it
  // repeat a little (under 250 ms of the old version: a program slowed by
  // a sanitizer reads the estimate later, and one run under TSan repeated
  // 126 ms).
  const auto oldStart = static_cast<std::int64_t>(firstSound(heard) - firstSound(before)) / 2;
  const auto heardUpTo = static_cast<std::int64_t>(h / 2) - oldStart;
  const double inOld = static_cast<double>(from) / tempoRatio;
  EXPECT_LE(inOld, static_cast<double>(heardUpTo + 441)) << "skips from frame " << heardUpTo
                                                          << " of the old version to " << from;
  EXPECT_GE(inOld, static_cast<double>(heardUpTo - 11025 - 230))
      << "goes back from frame " << heardUpTo << " of the old version to " << from;
}

TEST_F(Watch, SaveWhilePlayingPlaysTheNewVersionOnFromThePosition) {
  if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
  PlaysOnFromTheTickHeard("t120 l8 o5 @1 cdefgab>c;\n", "t120 l8 o4 @2 cegb>dfac;\n", 1.0);
}

// An edit that halves the tempo: the tick heard at 1.5 s of the old version
// is at 3 s of the new one.
TEST_F(Watch, SaveThatMovesTheTempoPlaysOnFromTheSameTick) {
  if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
  PlaysOnFromTheTickHeard("t120 l8 o5 @1 cdefgab>cdefgab>c;\n", "t60 l8 o5 @1 cdefgab>cdefgab>c;\n",
                          2.0);
}

}  // namespace

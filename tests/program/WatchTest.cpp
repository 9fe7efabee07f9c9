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
#include <vector>

#include "support/Child.h"
#include "support/Files.h"
#include "support/SoundCapture.h"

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
    dir = fs::temp_directory_path() /
          ("orvello-watch-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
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

// A save while playing: the new version plays on from about where the old
// one was, to its end, exactly as its render has it there.
TEST_F(Watch, SaveWhilePlayingPlaysTheNewVersionOnFromThePosition) {
  if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
  const std::string first = "t120 l8 o5 @1 cdefgab>c;\n";
  const std::string second = "t120 l8 o4 @2 cegb>dfac;\n";
  Put(dir / "tune.orv", first);
  const std::vector<std::int16_t> after = testsupport::Samples(Render(second), 44);
  testsupport::SoundCapture capture(dir / "capture.raw");
  Child child(kProgram, {"--play", "--watch", "tune.orv"}, dir);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), "playing on") == 1; }, 10s))
      << child.Err();
  std::this_thread::sleep_for(1500ms);
  Put(dir / "tune.orv", second);
  ASSERT_TRUE(Child::WaitFor([&] { return Count(child.Err(), kWatching) == 1; }, 15s))
      << child.Err();
  const std::string err = child.Err();
  const std::string again = "saved: playing again from 0:0";
  const std::size_t told = err.find(again);
  ASSERT_NE(told, std::string::npos) << err;
  // m:ss.sss, to the millisecond: the frame within 23 of it.
  const double seconds = std::stod(err.substr(told + again.size(), 5));
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 3.0);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 130);
  const std::vector<std::int16_t> heard = capture.Stop();

  // Where the new version's frames from there on begin in the recording.
  const std::size_t probe = 2048;
  std::size_t at = heard.size();
  std::size_t from = 0;
  const auto near = static_cast<std::size_t>(seconds * 44100);
  for (std::size_t f = near - 23; f <= near + 23 && at == heard.size(); ++f) {
    for (std::size_t i = 0; i + probe <= heard.size(); i += 2) {
      if (std::equal(after.begin() + 2 * f, after.begin() + 2 * f + probe, heard.begin() + i)) {
        at = i;
        from = f;
        break;
      }
    }
  }
  ASSERT_LT(at, heard.size()) << "the new version is not heard from " << seconds << " s on";
  const std::vector<std::int16_t> rest(after.begin() + 2 * from, after.end());
  ASSERT_GE(heard.size() - at, rest.size()) << "the new version stops early";
  const auto differ = std::mismatch(rest.begin(), rest.end(), heard.begin() + at);
  EXPECT_EQ(differ.first, rest.end()) << "the new version is not played on whole: from frame "
                                      << from << ", sample " << differ.first - rest.begin()
                                      << " of " << rest.size() << " differs";
}

}  // namespace

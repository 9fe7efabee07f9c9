// The benchmark pieces and every example, rendered with real-time pacing
// and with --fast: the files must be byte-identical and the console the
// same once the timestamps are set aside.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::ExitStatus;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

std::vector<fs::path> pieces() {
  std::vector<fs::path> found;
  for (const char* dir : {"bench/pieces", "examples"}) {
    const fs::path d = fs::path(ORVELLO_SOURCE_DIR) / dir;
    if (!fs::is_directory(d)) continue;
    for (const auto& entry : fs::directory_iterator(d)) {
      if (entry.path().extension() == ".orv") found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

class FastModePieces : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvello-fastpieces-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Renders piece to dir/<out>.wav; returns the exit status, keeps stderr.
  int render(const fs::path& piece, const std::string& flags, const std::string& out,
             std::string& err) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' " + flags + " '" +
                            piece.string() + "' -o " + out + " </dev/null >/dev/null 2>" + out +
                            ".err";
    const int status = std::system(cmd.c_str());
    err = Slurp(dir / (out + ".err"));
    return ExitStatus(status);
  }

  fs::path dir;
};

// The console without the logger's date-time prefixes and without the
// outName line, whose file names differ on purpose.
std::string console(const std::string& err) {
  const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  const std::regex outName(R"(outName: [^\n]*\n)");
  return std::regex_replace(std::regex_replace(err, stamp, ""), outName, "");
}

TEST_F(FastModePieces, BenchmarkPiecesAndExamplesAreIdenticalInBothModes) {
  const std::vector<fs::path> all = pieces();
  ASSERT_FALSE(all.empty()) << "no pieces under bench/pieces or examples";
  bool sawBenchPiece = false;
  for (const fs::path& piece : all) {
    sawBenchPiece |= piece.parent_path().filename() == "pieces";
    std::string pacedErr, fastErr;
    ASSERT_EQ(render(piece, "", "paced", pacedErr), 0) << piece << "\n" << pacedErr;
    ASSERT_EQ(render(piece, "--fast", "fast", fastErr), 0) << piece << "\n" << fastErr;
    const std::string paced = Slurp(dir / "paced.wav");
    const std::string fast = Slurp(dir / "fast.wav");
    EXPECT_GT(paced.size(), 44u) << piece;
    EXPECT_TRUE(paced == fast) << piece << ": the files differ (" << paced.size() << " and "
                               << fast.size() << " bytes)";
    EXPECT_EQ(console(pacedErr), console(fastErr)) << piece;
    EXPECT_NE(console(fastErr).find(" done.\n"), std::string::npos) << piece;
  }
  EXPECT_TRUE(sawBenchPiece);
}

// The paced mode waits for the tracks rendered side by side on real timers:
// one thread and several give the same file.
TEST_F(FastModePieces, PacedRenderingOnOneOrSeveralThreadsGivesTheSameFile) {
  for (const char* name : {"bench/pieces/eight_track_fm_lfo.orv", "bench/pieces/poly_chords.orv",
                           "examples/pipes.orv"}) {
    const fs::path piece = fs::path(ORVELLO_SOURCE_DIR) / name;
    std::string oneErr, severalErr;
    ASSERT_EQ(render(piece, "--threads 1", "one", oneErr), 0) << piece << "\n" << oneErr;
    ASSERT_EQ(render(piece, "--threads=3", "several", severalErr), 0) << piece << "\n" << severalErr;
    const std::string one = Slurp(dir / "one.wav");
    EXPECT_GT(one.size(), 44u) << piece;
    EXPECT_TRUE(one == Slurp(dir / "several.wav")) << piece;
  }
}

}  // namespace

// The example pieces: each renders without warnings and with sound in both
// channels (a timbre library, which plays nothing, is included by another
// example), the library's samples are the program's file, and the guide
// refers to every example.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvello/render.h"
#include "support/Files.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;

std::vector<fs::path> examples() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(fs::path(ORVELLO_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() == ".orv") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The examples' include lines read the examples folder, as the program does
// for a piece there.
RenderOptions withExampleIncludes() {
  RenderOptions o;
  o.includes.read = [](const std::string& path, const std::string&) {
    IncludedFile f;
    f.name = path;
    f.identity = path;
    const fs::path file = fs::path(ORVELLO_SOURCE_DIR) / "examples" / path;
    f.lookedFor = {file.string()};
    if (fs::is_regular_file(file)) {
      f.outcome = IncludedFile::Outcome::Read;
      f.text = Slurp(file);
    }
    return f;
  };
  return o;
}

bool channelSounds(const Rendering& r, std::size_t channel) {
  for (std::size_t i = channel; i < r.samples.size(); i += 2) {
    if (r.samples[i] != 0) return true;
  }
  return false;
}

TEST(ExamplesTest, EveryExampleRendersCleanlyWithSound) {
  const std::vector<fs::path> pieces = examples();
  ASSERT_GE(pieces.size(), 6u);
  for (const fs::path& piece : pieces) {
    SCOPED_TRACE(piece.filename().string());
    const Rendering r = Render(Slurp(piece), withExampleIncludes());
    EXPECT_EQ(r.warnings, "");
    EXPECT_FALSE(r.truncated);
    if (r.tracks == 0) {
      EXPECT_TRUE(testsupport::IncludedByAnExample(piece)) << "a library that no example includes";
      continue;
    }
    EXPECT_TRUE(channelSounds(r, 0));
    EXPECT_TRUE(channelSounds(r, 1));
    // Short pieces: at most half a minute of music before the closing
    // three seconds.
    EXPECT_LE(r.totalMSec, 33000);
    EXPECT_GE(r.totalMSec, 8000);
  }
}

// Only the pieces that are the subject of the guide's example list; the
// hello piece belongs to the README.
TEST(ExamplesTest, GuideRefersToEveryExample) {
  const std::string guide = Slurp(fs::path(ORVELLO_SOURCE_DIR) / "docs/language.md");
  for (const fs::path& piece : examples()) {
    SCOPED_TRACE(piece.filename().string());
    EXPECT_NE(guide.find("(../examples/" + piece.filename().string() + ")"), std::string::npos);
  }
}

// The library renders what the program writes: each example through
// orvello2wav --fast into a file, the same bytes as the library's header and
// samples, and the same peak line as the program's log.
TEST(ExamplesTest, LibraryMatchesTheProgramsFiles) {
  const fs::path program = fs::path(ORVELLO_BINARY_DIR) / "orvello2wav";
  const fs::path dir = fs::temp_directory_path() / ("orvello-examples-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const fs::path& piece : examples()) {
    SCOPED_TRACE(piece.filename().string());
    const fs::path wav = dir / piece.filename().replace_extension(".wav");
    const fs::path log = dir / "log";
    const std::string command = "'" + program.string() + "' --fast -o '" + wav.string() + "' '" +
                                piece.string() + "' 2>'" + log.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::string file = Slurp(wav);
    const Rendering r = Render(Slurp(piece), withExampleIncludes());
    const auto header = WavFileHeader(r.Frames(), r.loopPoints);
    std::string library(header.begin(), header.end());
    for (const std::int16_t s : r.samples) {
      library += static_cast<char>(static_cast<std::uint16_t>(s) & 0xFF);
      library += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
    // A looping piece's file ends with its loop points.
    EXPECT_EQ(r.loopPoints.has_value(), r.loop.has_value());
    if (r.loopPoints) {
      const auto chunk = WavLoopChunk(*r.loopPoints);
      library.append(chunk.begin(), chunk.end());
    }
    ASSERT_EQ(file.size(), library.size());
    EXPECT_TRUE(file == library);
    EXPECT_NE(Slurp(log).find(" " + r.peak + "\n"), std::string::npos) << r.peak;
  }
  fs::remove_all(dir);
}

// Editors and hooks run --check: every example passes it, and it writes
// nothing (the file it would render is not there).
TEST(ExamplesTest, CheckPassesOnEveryExample) {
  const fs::path program = fs::path(ORVELLO_BINARY_DIR) / "orvello2wav";
  const fs::path dir = fs::temp_directory_path() / ("orvello-check-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const fs::path& piece : examples()) {
    SCOPED_TRACE(piece.filename().string());
    const fs::path wav = dir / piece.filename().replace_extension(".wav");
    const std::string command = "'" + program.string() + "' --check -o '" + wav.string() + "' '" +
                                piece.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_FALSE(fs::exists(wav));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvello

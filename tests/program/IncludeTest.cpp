// Include files on the built program: definitions moved into included files give the same bytes,
// and what cannot be included is named where its include line stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TestDir.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
const fs::path kExamples = fs::path(ORVELLO_SOURCE_DIR) / "examples";

class IncludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("include");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in dir with args; its status, standard error in err.
  int Run(const std::string& args, std::string& err) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' " + args +
                            " 2>stderr.txt >/dev/null";
    const int status = ExitStatus(std::system(cmd.c_str()));
    err = Slurp(dir / "stderr.txt");
    return status;
  }
  // The WAV file of a render of args, or empty.
  std::string Wav(const std::string& args) {
    std::string err;
    fs::remove(dir / "out.wav");
    EXPECT_EQ(Run("-o out.wav " + args, err), 0) << err;
    EXPECT_EQ(err.find("Warnings"), std::string::npos) << err;
    return Slurp(dir / "out.wav");
  }

  fs::path dir;
};

// The lines of text before its first line of music (one that starts with a
// command letter): the tags and definitions of an example.
std::size_t headLength(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && !(text[at] >= 'a' && text[at] <= 'z')) {
    at = text.find('\n', at);
    at = at == std::string::npos ? text.size() : at + 1;
  }
  return at;
}

// Each example with definitions, its head moved into two files: the first
// half beside the piece's folder, including the second half, which only the
// --include-dir folder holds. The WAV bytes are the example's own, whether
// the piece is read from its file or from standard input.
TEST_F(IncludeTest, DefinitionsMovedIntoIncludedFilesGiveTheSameBytes) {
  for (const char* name : {"chips.orv", "chords.orv", "fm.orv"}) {
    SCOPED_TRACE(name);
    const std::string text = Slurp(kExamples / name);
    const std::size_t head = headLength(text);
    const std::size_t half = text.rfind("\n#", head / 2) + 1;
    ASSERT_GT(half, 1u);
    ASSERT_LT(half, head);
    fs::create_directories(dir / "defs");
    fs::create_directories(dir / "lib");
    Put(dir / "piece.orv", "#INCLUDE \"defs/first.orv\"\n" + text.substr(head));
    Put(dir / "defs" / "first.orv", text.substr(0, half) + "#INCLUDE \"second.orv\"\n");
    Put(dir / "lib" / "second.orv", text.substr(half, head - half));
    const std::string original = Wav("'" + (kExamples / name).string() + "'");
    ASSERT_GT(original.size(), 44u);
    EXPECT_TRUE(Wav("-I lib piece.orv") == original);
    EXPECT_TRUE(Wav("--include-dir=lib - < piece.orv") == original) << "standard input";
  }
  // The example that includes the library, against the library's text
  // written in place of its include line.
  const std::string shared = Slurp(kExamples / "shared.orv");
  const std::string line = "#INCLUDE \"timbres.orv\"\n";
  const std::size_t at = shared.find(line);
  ASSERT_NE(at, std::string::npos);
  Put(dir / "inline.orv", shared.substr(0, at) + Slurp(kExamples / "timbres.orv") +
                              shared.substr(at + line.size()));
  EXPECT_TRUE(Wav("inline.orv") == Wav("'" + (kExamples / "shared.orv").string() + "'"));
}

// Files on disk that cannot be included, each named at its include line;
// warnings inside included files name the file and the lines that took it
// in.
TEST_F(IncludeTest, WhatCannotBeIncludedIsNamedWhereItsLineStands) {
  fs::create_directories(dir / "lib");
  fs::create_directories(dir / "sub");
  Put(dir / "noise.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\0'));
  Put(dir / "sub" / "loop.orv", "c\n#INCLUDE \"../song.orv\"\n");
  Put(dir / "sub" / "deeper.orv", "d\n  k\n");
  Put(dir / "sub" / "mid.orv", "#INCLUDE \"deeper.orv\"\n");
  fs::create_symlink("song.orv", dir / "link.orv");
  Put(dir / "song.orv",
      "c\n"
      "#INCLUDE \"gone.orv\"\n"
      "#INCLUDE \"lib\"\n"
      "#INCLUDE \"noise.wav\"\n"
      "#INCLUDE \"sub/loop.orv\"\n"
      "#INCLUDE \"link.orv\"\n"
      "#INCLUDE \"sub/mid.orv\"\n");
  const std::vector<std::string> want = {
      "song.orv:2:1: the included file 'gone.orv' is not found (looked for gone.orv, "
      "lib/gone.orv)",
      "song.orv:3:1: the included file 'lib' cannot be read: it is a directory",
      "song.orv:4:1: the included file 'noise.wav' cannot be read: not MML text (a WAV/RIFF "
      "file); --force reads it anyway",
      "sub/loop.orv:2:1: '../song.orv' is already being read (it would include itself): it is "
      "not included again (included from song.orv:5:1)",
      "song.orv:6:1: 'link.orv' is already being read (it would include itself): it is not "
      "included again",
      "sub/deeper.orv:2:3: unsupported command 'k' (track 1) (included from sub/mid.orv:1:1, "
      "from song.orv:7:1)",
  };
  std::string err;
  EXPECT_EQ(Run("--check --lang en -I lib song.orv", err), 3);
  std::string block;
  for (const std::string& w : want) block += w + "\n";
  const std::size_t at = err.find("----------- Warnings -----------\n" + block);
  ASSERT_NE(at, std::string::npos) << err;
  const std::size_t after = err.find('\n', err.find(block, at) + block.size());
  EXPECT_NE(err.substr(0, after).rfind(" --------------------------------"), std::string::npos)
      << "the block holds more than these lines:\n" << err;

  // --force reads the binary file as it reads such an input.
  EXPECT_EQ(Run("--check --lang en --force -I lib song.orv", err), 3);
  EXPECT_EQ(err.find("noise.wav' cannot be read"), std::string::npos) << err;
}

}  // namespace
}  // namespace orvello

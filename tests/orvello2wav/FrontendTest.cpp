// Tests of the front end in this process: statuses, outputs and failures.
#include "orvello2wav/Frontend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"
#include "support/Files.h"

namespace orvello {
namespace {

using testsupport::U32;

// Runs the front end in this process on a piece given as standard input,
// with --fast and an in-memory output whose write numbered failAt (from 0)
// fails; after it nothing is written past the bytes stored, as the real
// writers do.
struct InProcessRun {
  std::string out;
  std::vector<std::string> lines;  // log lines without their prefix
  std::string console;             // everything on standard error
  std::string file;
  int writes = 0;
  int status = -1;
  std::string outBase;  // the output's name without its extension

  InProcessRun(const std::string& piece, int failAt, const char* lang = nullptr,
               std::vector<std::string> args = {"--fast"},
               MWarning::Lang locale = MWarning::Lang::Japanese) {
    Frontend fe([this](const std::string& s) { out += s; },
                [this](const std::string& s) { console += s; }, lang);
    fe.locale = locale;
    std::FILE* in = tmpfile();
    std::fwrite(piece.data(), 1, piece.size(), in);
    std::fflush(in);
    std::rewind(in);
    fe.standardInput = fileno(in);
    fe.createOutput = [this, failAt](const std::string&, std::string& error) {
      error.clear();
      auto at = std::make_shared<std::size_t>(0);
      auto failed = std::make_shared<bool>(false);
      WavWriter w;
      w.Write = [this, failAt, at, failed](const void* data, std::size_t size) -> std::string {
        const int n = writes++;
        if (n == failAt) *failed = true;
        if (n == failAt || (*failed && *at + size > file.size())) return "write: Input/output error";
        if (file.size() < *at + size) file.resize(*at + size);
        file.replace(*at, size, static_cast<const char*>(data), size);
        *at += size;
        return "";
      };
      w.Seek = [at](std::int64_t offset) {
        *at = static_cast<std::size_t>(offset);
        return std::string();
      };
      w.Stored = [this] { return static_cast<std::int64_t>(file.size()); };
      w.Truncate = [this](std::int64_t length) {
        file.resize(static_cast<std::size_t>(length));
        return std::string();
      };
      w.Close = [] { return std::string(); };
      return w;
    };
    // A folder of its own, never made: the name's place is decided on a
    // file that is not there.
    outBase = (std::filesystem::temp_directory_path() /
               ("orvello-inprocess-" + std::to_string(::getpid())) / "out")
                  .string();
    args.insert(args.begin(), {"-o", outBase});
    status = fe.Run(args);
    std::fclose(in);
    const std::regex prefixed(R"((?:^|\n|\r)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*))");
    for (std::sregex_iterator it(console.begin(), console.end(), prefixed), end; it != end; ++it) {
      lines.push_back((*it)[1]);
    }
  }
};

TEST(Frontend, CleanRunExitsZero) {
  InProcessRun run("", -1);
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.writes, 12 + 17 + 2);
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "Total time 3s");
  EXPECT_EQ(run.lines.back(), "peak -inf dBFS left, -inf dBFS right");
}

// One line names the failure and what the file holds; nothing is written
// after it but the header's sizes, which then give the data there is.
TEST(Frontend, AFailedWriteEndsTheRunWithOneLineAndStatusOne) {
  // Write numbers: 0-11 header items, 12-28 the 17 chunks, 29-30 the sizes.
  const struct {
    int failAt;
    std::string named;
    int writes;  // made in all
    std::size_t fileBytes;
    std::uint32_t dataSize;  // in the header
  } cases[] = {
      {0, "writing the WAV header (RIFF): write: Input/output error; it holds no audio", 1, 0, 0},
      {11, "writing the WAV header (data size): write: Input/output error; it holds no audio", 12,
       0, 0},
      // The ninth chunk fails: eight chunks are there, and the two sizes.
      {20, "writing samples: write: Input/output error; it holds the first 0:01.486", 23,
       44 + 8 * 32768, 8 * 32768},
      // The data size cannot be written: the only field that does not tell.
      {30, "writing the data size: write: Input/output error; it holds the first 0:03.158", 31,
       44 + 17 * 32768, 0},
  };
  for (const auto& c : cases) {
    InProcessRun run("", c.failAt);
    EXPECT_EQ(run.status, 1) << c.named;
    EXPECT_EQ(run.writes, c.writes) << c.named;
    ASSERT_EQ(run.file.size(), c.fileBytes) << c.named;
    if (c.fileBytes > 0) {
      EXPECT_EQ(U32(run.file, 4), c.fileBytes - 8) << c.named;
      EXPECT_EQ(U32(run.file, 40), c.dataSize) << c.named;
    }
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "the WAV file " + run.outBase + ".wav is incomplete: " + c.named);
    std::size_t said = 0;
    for (std::size_t at = run.console.find("Input/output error"); at != std::string::npos;
         at = run.console.find("Input/output error", at + 1)) {
      ++said;
    }
    EXPECT_EQ(said, 1u) << "one line for the lost output: " << run.console;
  }
}

TEST(Frontend, AFailedWriteOfAnEncodedFileEndsWithStatusOne) {
  for (const char* format : {"flac", "ogg", "mp3"}) {
    InProcessRun clean("c", -1, nullptr, {"--fast", "--format", format});
    EXPECT_EQ(clean.status, 0) << format;
    ASSERT_GT(clean.writes, 3) << format;
    InProcessRun run("c", 2, nullptr, {"--fast", "--format", format});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_EQ(run.writes, 3) << "nothing is written after the failure: " << format;
    ASSERT_FALSE(run.lines.empty());
    std::string upper(format);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run.lines.back(), "the " + upper + " file " + run.outBase + "." + format +
                                    " is incomplete: writing samples: write: Input/output error; "
                                    "it holds no audio");
  }
}

TEST(Frontend, WarningsBlockFollowsTheConsoleEncoding) {
  const std::string warning = MWarning::GetString(0);
  const std::string expected = warning.substr(0, warning.find("%s")) + "k" +
                               warning.substr(warning.find("%s") + 2);
  for (const char* lang : {"ja_JP.UTF-8", "ja_JP.eucJP"}) {
    InProcessRun run("k", -1, lang);
    EXPECT_EQ(run.status, 0);
    const auto begin = run.console.find("----------- Warnings -----------\n");
    const auto end = run.console.find("--------------------------------\n");
    ASSERT_NE(begin, std::string::npos) << run.console;
    ASSERT_NE(end, std::string::npos);
    const std::string block = run.console.substr(begin, end - begin);
    const bool utf8Shown = block.find(expected) != std::string::npos;
    EXPECT_EQ(utf8Shown, std::string(lang) == "ja_JP.UTF-8") << lang;
    // 対 (U+5BFE) is 0xC2D0 in EUC-JP.
    EXPECT_EQ(block.find("\xC2\xD0") != std::string::npos, std::string(lang) == "ja_JP.eucJP")
        << lang;
  }
}

// The block holds one line per warning in the compilers' form, in the
// locale's language unless --lang names one.
TEST(Frontend, WarningLinesNameTheInputLineAndColumn) {
  const std::string piece = "c d\n  e k\n";
  const struct {
    std::vector<std::string> args;
    MWarning::Lang locale;
    std::string line;
  } cases[] = {
      {{"--fast"}, MWarning::Lang::Japanese,
       "<stdin>:2:5: 対応していないコマンド 'k' があります。（トラック 1）"},
      {{"--fast"}, MWarning::Lang::English, "<stdin>:2:5: unsupported command 'k' (track 1)"},
      {{"--fast", "--lang", "en"}, MWarning::Lang::Japanese,
       "<stdin>:2:5: unsupported command 'k' (track 1)"},
      {{"--fast", "--lang", "ja"}, MWarning::Lang::English,
       "<stdin>:2:5: 対応していないコマンド 'k' があります。（トラック 1）"},
  };
  for (const auto& c : cases) {
    InProcessRun run(piece, -1, "ja_JP.UTF-8", c.args, c.locale);
    EXPECT_EQ(run.status, 0);
    const std::string header = "----------- Warnings -----------\n";
    const auto begin = run.console.find(header);
    ASSERT_NE(begin, std::string::npos) << run.console;
    // The line itself starts with the name, with no date-time before it, as
    // editors that jump to warnings read it.
    const auto next = begin + header.size();
    EXPECT_EQ(run.console.substr(next, run.console.find('\n', next) - next), c.line);
  }
  InProcessRun bad(piece, -1, nullptr, {"--fast", "--lang", "fr"});
  EXPECT_EQ(bad.status, Frontend::ExitUsage);
  EXPECT_NE(bad.console.find("\"fr\" is not a language"), std::string::npos) << bad.console;
}

TEST(Frontend, NoWarningsNoBlock) {
  InProcessRun run("c", -1);
  EXPECT_EQ(run.console.find("Warnings"), std::string::npos);
}

}  // namespace
}  // namespace orvello

// Tests of the front end in this process: statuses, outputs and failures.
#include "orvello2wav/Frontend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "orvello/mwarning/MWarning.h"

namespace orvello {
namespace {

// Runs the front end in this process on a piece given as standard input,
// with --fast and an in-memory output whose writes numbered in `failing`
// (from 0) fail.
struct InProcessRun {
  std::string out;
  std::vector<std::string> lines;  // log lines without their prefix
  std::string console;             // everything on standard error
  // Holds the bytes of the successful writes only.
  std::string file;
  // Counts attempts, so a failed write has a number too and the later ones keep theirs.
  int writes = 0;
  int status = -1;

  // The whole run takes place in the constructor; a test then just reads the fields. An empty
  // `failing` gives a run in which each write succeeds.
  InProcessRun(const std::string& piece, std::vector<int> failing, const char* lang = nullptr,
               std::vector<std::string> args = {"--fast"},
               MWarning::Lang locale = MWarning::Lang::Japanese) {
    Frontend fe([this](const std::string& s) { out += s; },
                [this](const std::string& s) { console += s; }, lang);
    fe.locale = locale;
    // A temporary file takes the place of standard input. It has to stay open until Run has
    // returned.
    std::FILE* in = tmpfile();
    std::fwrite(piece.data(), 1, piece.size(), in);
    std::rewind(in);
    fe.standardInput = in;
    // The writer returned here goes on being used after this call, so its functions hold their own
    // copy of `failing`, and `this` for the fields they fill.
    fe.createOutput = [this, failing](const std::string&, std::string& error) {
      error.clear();
      WavWriter w;
      w.Write = [this, failing](const void* data, std::size_t size) -> std::string {
        const int n = writes++;
        for (int f : failing) {
          if (f == n) return "write: Input/output error";
        }
        file.append(static_cast<const char*>(data), size);
        return "";
      };
      // An empty string means success. Seeking moves nothing here, so what is written after a seek
      // is appended to `file` instead of replacing earlier bytes.
      w.Seek = [](std::int64_t) { return std::string(); };
      w.Close = [] { return std::string(); };
      return w;
    };
    status = fe.Run(args);
    std::fclose(in);
    // A log line may also follow a lone carriage return. The match stops before the line feed,
    // which is left for the next match to start with; group 1 is the text behind the date and
    // time.
    const std::regex prefixed(R"((?:^|\n|\r)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ([^\n]*))");
    for (std::sregex_iterator it(console.begin(), console.end(), prefixed), end; it != end; ++it) {
      lines.push_back((*it)[1]);
    }
  }
};

TEST(Frontend, CleanRunExitsZero) {
  // Even an empty piece is recorded, as three seconds of silence.
  InProcessRun run("", {});
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.writes, 12 + 17 + 2);
  ASSERT_GE(run.lines.size(), 2u);
  // The time and the peaks are the last two log lines, in this order. Silence has a peak of 0,
  // whose level in decibels is minus infinity.
  EXPECT_EQ(run.lines[run.lines.size() - 2], "Total time 3s");
  EXPECT_EQ(run.lines.back(), "peak -inf dBFS left, -inf dBFS right");
}

TEST(Frontend, AnyFailedWriteEndsWithStatusOneAndNamesTheFailure) {
  // Write numbers: 0-11 header items, 12-28 the 17 chunks, 29-30 the sizes.
  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{0}, "writing the WAV header (RIFF): write: Input/output error"},
      {{11}, "writing the WAV header (data size): write: Input/output error"},
      {{20, 21}, "writing samples: write: Input/output error"},
      {{30}, "writing the data size: write: Input/output error"},
  };
  for (const auto& [failing, named] : cases) {
    InProcessRun run("", failing);
    EXPECT_EQ(run.status, 1) << named;
    // The same 31 writes as in a clean run: a failure neither shortens the recording nor leads to
    // a repeated write.
    EXPECT_EQ(run.writes, 31) << "recording went on after the failure: " << named;
    ASSERT_FALSE(run.lines.empty());
    // The failure stands last in the log, where a clean run has its peaks. For the case {20, 21}
    // one message covers both failed writes.
    EXPECT_EQ(run.lines.back(), "the WAV file is incomplete: " + named);
  }
}

TEST(Frontend, AFailedWriteOfAnEncodedFileEndsWithStatusOne) {
  for (const char* format : {"flac", "ogg", "mp3"}) {
    // The number of writes depends on the encoder, so a clean run supplies the figure to compare
    // with. More than 3 writes make sure that write 2, the third, exists and that at least one
    // follows it.
    InProcessRun clean("c", {}, nullptr, {"--fast", "--format", format});
    EXPECT_EQ(clean.status, 0) << format;
    ASSERT_GT(clean.writes, 3) << format;
    InProcessRun run("c", {2}, nullptr, {"--fast", "--format", format});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_EQ(run.writes, clean.writes) << "encoding went on after the failure: " << format;
    ASSERT_FALSE(run.lines.empty());
    std::string upper(format);
    // toupper is only defined for values of unsigned char and EOF, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(run.lines.back(),
              "the " + upper + " file is incomplete: writing samples: write: Input/output error");
  }
}

TEST(Frontend, WarningsBlockFollowsTheConsoleEncoding) {
  // The message has a "%s" for the command; the expected text puts "k" there and skips the two
  // characters of the placeholder.
  const std::string warning = MWarning::GetString(0);
  const std::string expected = warning.substr(0, warning.find("%s")) + "k" +
                               warning.substr(warning.find("%s") + 2);
  for (const char* lang : {"ja_JP.UTF-8", "ja_JP.eucJP"}) {
    InProcessRun run("k", {}, lang);
    EXPECT_EQ(run.status, 0);
    // Only the text between the two rules is searched, so other console output cannot satisfy or
    // spoil the checks.
    const auto begin = run.console.find("----------- Warnings -----------\n");
    const auto end = run.console.find("--------------------------------\n");
    ASSERT_NE(begin, std::string::npos) << run.console;
    ASSERT_NE(end, std::string::npos);
    const std::string block = run.console.substr(begin, end - begin);
    // Checked both ways: the UTF-8 text has to be there for the UTF-8 console and has to be
    // missing for the other, where the same warning appears converted.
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
  // Lines and columns count from 1. In the second line two spaces put 'e' in column 3, so 'k' is
  // in column 5, which gives 2:5.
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
    InProcessRun run(piece, {}, "ja_JP.UTF-8", c.args, c.locale);
    EXPECT_EQ(run.status, 0);
    const std::string header = "----------- Warnings -----------\n";
    const auto begin = run.console.find(header);
    ASSERT_NE(begin, std::string::npos) << run.console;
    // The line itself starts with the name, with no date-time before it, as
    // editors that jump to warnings read it.
    const auto next = begin + header.size();
    EXPECT_EQ(run.console.substr(next, run.console.find('\n', next) - next), c.line);
  }
  // An unknown language is a usage error with a status of its own, not a silent return to the
  // locale's language.
  InProcessRun bad(piece, {}, nullptr, {"--fast", "--lang", "fr"});
  EXPECT_EQ(bad.status, Frontend::ExitUsage);
  EXPECT_NE(bad.console.find("\"fr\" is not a language"), std::string::npos) << bad.console;
}

TEST(Frontend, NoWarningsNoBlock) {
  // The whole console text is searched, so not even an empty block with its heading may appear.
  InProcessRun run("c", {});
  EXPECT_EQ(run.console.find("Warnings"), std::string::npos);
}

}  // namespace
}  // namespace orvello

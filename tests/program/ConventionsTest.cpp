// The program's place among the system's tools: its installed manual page
// and its bash completion, read back by man and by bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "orvello2wav/CommandLine.h"
#include "support/Files.h"
#include "support/TestDir.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;

const std::string kBinary = ORVELLO_BINARY_DIR;
const std::string kSource = ORVELLO_SOURCE_DIR;

class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("conventions");
  }
  void TearDown() override { fs::remove_all(dir); }

  int Shell(const std::string& command) {
    return ExitStatus(std::system(("cd '" + dir.string() + "' && " + command).c_str()));
  }

  fs::path dir;
};

// cmake --install puts the page where man finds it; man shows every option
// of the table, as --help lists it.
TEST_F(Conventions, TheInstalledManualPageShowsEveryOption) {
  ASSERT_EQ(Shell("cmake --install '" + kBinary + "' --prefix prefix >install.txt 2>&1"), 0)
      << Slurp(dir / "install.txt");
  const fs::path page = dir / "prefix/share/man/man1/orvello2wav.1";
  ASSERT_TRUE(fs::exists(page)) << Slurp(dir / "install.txt");
  ASSERT_EQ(Shell("MANWIDTH=80 man -l '" + page.string() + "' 2>man.err | col -b >man.txt"), 0)
      << Slurp(dir / "man.err");
  const std::string shown = Slurp(dir / "man.txt");
  EXPECT_NE(shown.find("orvello2wav - render MML music pieces"), std::string::npos) << shown;
  EXPECT_NE(shown.find("orvello2wav --check [options] [input.orv ...]"), std::string::npos);
  // Each option as its entry names it: "-o, --out NAME".
  for (const CommandLine::Option& o : CommandLine::Options()) {
    std::string label;
    for (const std::string& name : o.names) label += (label.empty() ? "" : ", ") + name;
    if (!o.value.empty()) label += " " + o.value;
    EXPECT_NE(shown.find("\n       " + label), std::string::npos) << label << " is not on the page";
  }
  EXPECT_NE(shown.find("Exit status:"), std::string::npos);
  EXPECT_NE(shown.find("LC_MESSAGES"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "prefix/share/bash-completion/completions/orvello2wav"));
}

// The completion as bash runs it: the options of the table, the values of
// the options that take a few, and pieces (.orv, .mml in any case) and
// folders for names.
TEST_F(Conventions, BashCompletionOffersTheOptionsAndPieces) {
  Put(dir / "a.orv", "c");
  Put(dir / "B.MML", "c");
  Put(dir / "notes.txt", "");
  fs::create_directories(dir / "songs");
  // Completes the word cur after prev, as bash calls the function.
  const auto complete = [this](const std::string& cur, const std::string& prev) {
    Put(dir / "complete.sh", "source '" + kSource + "/completion/orvello2wav.bash'\n"
                             "_orvello2wav '" + kBinary + "/orvello2wav' '" + cur + "' '" + prev +
                             "'\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
    EXPECT_EQ(Shell("bash complete.sh >complete.txt 2>complete.err"), 0)
        << Slurp(dir / "complete.err");
    return Slurp(dir / "complete.txt");
  };
  const std::string options = complete("-", "orvello2wav");
  for (const CommandLine::Option& o : CommandLine::Options()) {
    for (const std::string& name : o.names) {
      EXPECT_NE(options.find(name + "\n"), std::string::npos) << name << " is not offered";
    }
  }
  EXPECT_EQ(complete("--st", ""), "--start\n--stdout\n--stems\n");
  EXPECT_EQ(complete("", "orvello2wav"), "B.MML\na.orv\nsongs/\n");
  // The formats the program takes, in sorted order.
  std::vector<std::string> names;
  for (const OutputFormat::Kind k : OutputFormat::All) names.emplace_back(OutputFormat::Name(k));
  std::sort(names.begin(), names.end());
  std::string formats;
  for (const std::string& n : names) formats += n + "\n";
  EXPECT_EQ(complete("", "--format"), formats);
  EXPECT_EQ(complete("", "--lang"), "en\nja\n");
  EXPECT_EQ(complete("n", "-o"), "notes.txt\n") << "any file for the output";
  // Every other value (tracks, times, counts, a device) is the user's to
  // write: nothing is offered, above all not the pieces.
  const std::set<std::string> completed = {"-o",     "--out",     "--", "--format",
                                           "--lang", "--quality", "-I", "--include-dir"};
  for (const CommandLine::Option& o : CommandLine::Options()) {
    if (o.value.empty() || completed.contains(o.names.front())) continue;
    for (const std::string& name : o.names) EXPECT_EQ(complete("", name), "\n") << name;
  }
}

}  // namespace
}  // namespace orvello

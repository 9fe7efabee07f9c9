// The language guide's command tables against the interpreter: every
// command the guide lists is one the interpreter knows, every command the
// interpreter knows is listed, every example in the tables compiles
// without a warning, and no example of the guide clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvello/mevent/MEvent.h"
#include "orvello/mml/MML.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello/session/LevelMeter.h"
#include "orvello/session/Session.h"

namespace orvello {
namespace {

struct Row {
  std::vector<std::string> commands;  // the backquoted names of the first cell
  std::string example;                // the first backquoted text of the last cell
  std::string line;
};

std::vector<std::string> quoted(const std::string& cell) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = cell.find('`', at)) != std::string::npos) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    out.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      out.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return out;
}

// The rows of the table under the heading "## <title>", up to the next
// heading.
std::vector<Row> table(const std::string& title) {
  std::ifstream in(std::string(ORVELLO_SOURCE_DIR) + "/docs/language.md");
  std::string line;
  bool inside = false;
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) {
      inside = line == "## " + title;
      continue;
    }
    if (!inside || line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> c = cells(line);
    if (c.size() < 3) continue;
    const std::vector<std::string> example = quoted(c.back());
    rows.push_back({quoted(c.front()), example.empty() ? "" : example.front(), line});
  }
  return rows;
}

std::string guideText() {
  std::ifstream in(std::string(ORVELLO_SOURCE_DIR) + "/docs/language.md");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Compiled {
  std::string warnings;
  std::unique_ptr<MML> mml;
};

Compiled compile(const std::string& text) {
  Compiled c{"", std::make_unique<MML>()};
  // The guide's include lines name the examples.
  c.mml->includes.read = [](const std::string& path, const std::string&) {
    MMLIncludedFile f;
    f.name = path;
    f.identity = path;
    std::ifstream in(std::string(ORVELLO_SOURCE_DIR) + "/examples/" + path);
    if (in) {
      std::stringstream s;
      s << in.rdbuf();
      f.outcome = MMLIncludedFile::Outcome::Read;
      f.text = s.str();
    }
    return f;
  };
  c.mml->compile(text);
  c.warnings = c.mml->Warnings();
  return c;
}

// Whether a warning 0 line names command (alone or among the commands it
// folds together).
bool unsupported(const std::string& warnings, const std::string& command) {
  const std::string text = MWarning::GetString(MWarning::UnknownCommand);
  const std::string head = text.substr(0, text.find("%s"));
  std::size_t from = 0;
  while (from < warnings.size()) {
    const std::size_t end = std::min(warnings.find('\n', from), warnings.size());
    const std::string line = warnings.substr(from, end - from);
    if (line.rfind(head, 0) == 0 && line.find("'" + command + "'") != std::string::npos) {
      return true;
    }
    from = end + 1;
  }
  return false;
}

std::string printable(char c) { return std::string(1, c); }

class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    letters = table("Single-letter commands");
    ats = table("At-commands");
    tags = table("Tags and pragmas");
    ASSERT_FALSE(letters.empty());
    ASSERT_FALSE(ats.empty());
    ASSERT_FALSE(tags.empty());
  }
  std::vector<Row> letters, ats, tags;
};

TEST_F(GuideTest, EveryTableExampleCompilesCleanly) {
  for (const auto* rows : {&letters, &ats, &tags}) {
    for (const Row& row : *rows) {
      SCOPED_TRACE(row.line);
      ASSERT_FALSE(row.example.empty());
      EXPECT_EQ(compile(row.example).warnings, "");
    }
  }
}

// Single-letter commands: a character alone compiles without warning 0
// exactly when the guide lists it (upper case counts as lower case).
TEST_F(GuideTest, SingleLetterTableMatchesTheInterpreter) {
  std::set<char> listed;
  for (const Row& row : letters) {
    for (const std::string& command : row.commands) {
      SCOPED_TRACE(row.line);
      if (command.size() == 1) {
        listed.insert(command[0]);
      } else {
        // A two-letter command: valid as written, while its first letter
        // followed by another letter is not.
        EXPECT_FALSE(unsupported(compile(command + "1").warnings, command.substr(0, 1)));
        EXPECT_TRUE(unsupported(compile(command.substr(0, 1) + "k").warnings,
                                command.substr(0, 1) + "k"));
      }
    }
  }
  for (char c = '!'; c <= '~'; ++c) {
    SCOPED_TRACE(printable(c));
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Compiled r = compile(printable(c));
    const bool known = !unsupported(r.warnings, printable(lower));
    if (known && !r.warnings.empty()) {
      // Taken by a text pass, or a command alone without its partner ("["
      // without "]"), which warned in its own words: the guide must explain
      // it.
      EXPECT_NE(guideText().find("`" + printable(c) + "`"), std::string::npos);
      continue;
    }
    EXPECT_EQ(known, listed.count(lower) == 1) << r.warnings;
  }
}

// At-commands: "@" and a character that is not a selector records a plain
// waveform change and then reads the character as a command of its own; a
// selector records something else, or nothing.
TEST_F(GuideTest, AtCommandTableMatchesTheInterpreter) {
  std::set<char> selectors;
  bool formRow = false;
  for (const Row& row : ats) {
    for (const std::string& command : row.commands) {
      SCOPED_TRACE(row.line);
      ASSERT_EQ(command.rfind("@", 0), 0u);
      if (command.size() == 1) {
        formRow = true;
      } else {
        selectors.insert(command[1]);
      }
    }
  }
  EXPECT_TRUE(formRow);
  auto recordsPlainForm = [](const std::string& text) {
    const Compiled r = compile(text);
    const auto& events = r.mml->tracks.at(1)->events;
    return !events.empty() && events.front().status == MEventStatus::Form &&
           events.front().data1 == 0;
  };
  ASSERT_TRUE(recordsPlainForm("@3"));
  for (char c = '!'; c <= '~'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
        std::isupper(static_cast<unsigned char>(c))) {
      continue;  // the waveform's own syntax; upper case is lowered first
    }
    SCOPED_TRACE(printable(c));
    EXPECT_EQ(!recordsPlainForm("@" + printable(c) + "1"), selectors.count(c) == 1);
  }
}

// The two-letter selectors record what they name.
TEST_F(GuideTest, TwoLetterSelectorsRecordTheirOwnEvents) {
  struct Case {
    const char* text;
    MEventStatus status;
  };
  const Case cases[] = {{"@mh1", MEventStatus::HwLfo}, {"@pl1", MEventStatus::Poly},
                        {"@p1", MEventStatus::Pan},    {"@n1", MEventStatus::NoiseFreq}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Compiled r = compile(c.text);
    const auto& events = r.mml->tracks.at(1)->events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, c.status);
  }
  // "@ns" transposes instead of recording: the note after it is higher.
  const Compiled shifted = compile("@ns2c");
  ASSERT_FALSE(shifted.mml->tracks.at(1)->events.empty());
  EXPECT_EQ(shifted.mml->tracks.at(1)->events.front().status, MEventStatus::NoteOn);
  EXPECT_EQ(shifted.mml->tracks.at(1)->events.front().data0, 4 * 12 + 2);
}

// A tag the guide lists is removed before the interpreter: its line leaves
// no warning behind, while an unknown tag does.
TEST_F(GuideTest, TagTableNamesTagsTheCompilerRemoves) {
  for (const Row& row : tags) {
    SCOPED_TRACE(row.line);
    ASSERT_FALSE(row.commands.empty());
    EXPECT_EQ(row.example.rfind(row.commands.front(), 0), 0u) << "example uses its tag";
  }
  // A misspelt tag: one warning naming it, for all that its letters do.
  std::string unknown = MWarning::GetString(MWarning::UnknownTag);
  unknown.replace(unknown.find("%s"), 2, "#TITEL");
  EXPECT_EQ(compile("#TITEL x").warnings, unknown + "\n");
}

// The guide's indented code blocks, each as one text.
std::vector<std::string> codeBlocks() {
  std::istringstream in(guideText());
  std::vector<std::string> blocks;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const bool code = line.rfind("    ", 0) == 0;
    if (code && !inside) blocks.emplace_back();
    if (code) blocks.back() += line.substr(4) + "\n";
    inside = code;
  }
  return blocks;
}

// The clipped samples of a render of text.
std::int64_t clippedSamples(const std::string& text) {
  Session session;
  session.Compile(text);
  LevelMeter meter;
  session.Render(meter);
  return meter.Clipped();
}

// What the guide shows plays as shown: no example clips. The examples are
// the tables' and every code block that compiles without a warning (the
// others show a syntax, a command line or a program).
TEST_F(GuideTest, NoExampleClips) {
  std::vector<std::string> examples;
  for (const auto* rows : {&letters, &ats, &tags}) {
    for (const Row& row : *rows) examples.push_back(row.example);
  }
  std::size_t pieces = 0;
  for (const std::string& block : codeBlocks()) {
    if (!compile(block).warnings.empty()) continue;
    examples.push_back(block);
    ++pieces;
  }
  EXPECT_GE(pieces, 7u) << "the pieces among the code blocks";
  for (const std::string& example : examples) {
    EXPECT_EQ(clippedSamples(example), 0) << example;
  }
}

// Each warning of the message table is glossed in the guide with its text.
TEST_F(GuideTest, EveryWarningIsGlossed) {
  const std::string guide = guideText();
  for (std::int64_t i = 0; i < MWarning::Count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(guide.find("| " + std::to_string(i) + " | " + MWarning::GetString(i) + " |"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace orvello

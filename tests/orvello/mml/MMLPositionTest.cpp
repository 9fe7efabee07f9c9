#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using Lang = MWarning::Lang;

std::vector<std::string> lines(const std::string& block) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < block.size()) {
    const std::size_t end = block.find('\n', from);
    out.push_back(block.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

// Mistakes, each with the warning lines it must give: the place where the
// mistake was written (positions counted by hand), in English; the Japanese
// lines must name the same places.
TEST(MMLPositionTest, WarningsNameWhereTheMistakeWasWritten) {
  const struct {
    const char* text;
    std::vector<std::string> english;
  } cases[] = {
      // A typo after a comment of two lines: the columns of line 2.
      {"/* one\ntwo */ c k", {"t.orv:2:10: unsupported command 'k' (track 1)"}},
      {"/* one\ntwo */\n`x\ny` c\nk", {"t.orv:5:1: unsupported command 'k' (track 1)"}},
      // A tab is one column, and so is a full-width letter (three bytes).
      {"c\tk", {"t.orv:1:3: unsupported command 'k' (track 1)"}},
      {"\xEF\xBD\x83 k", {"t.orv:1:3: unsupported command 'k' (track 1)"}},
      // Inside a macro: the place in the definition and the call site.
      {"$m=c k;\nd $m", {"t.orv:1:6: unsupported command 'k' (track 1) (in $m, called at 2:3)"}},
      {"$m{x}=c %x;\n$m{k}", {"t.orv:2:4: unsupported command 'k' (track 1)"}},
      // A repeated passage names its mistake once.
      {"/:3 c k :/", {"t.orv:1:7: unsupported command 'k' (track 1)"}},
      {"c;\n/:2 d j :/ e", {"t.orv:2:7: unsupported command 'j' (track 2)"}},
      // After a group note rewritten with its tick counts.
      {"{c d e}4 k", {"t.orv:1:10: unsupported command 'k' (track 1)"}},
      // One warning for each mistake, the same mistake straight after
      // itself on its line folded into one.
      {"c k d d d q j j j j j w h", {"t.orv:1:3: unsupported command 'k' (track 1)",
                                     "t.orv:1:13: unsupported command 'j' (track 1)",
                                     "t.orv:1:23: unsupported command 'w' (track 1)",
                                     "t.orv:1:25: unsupported command 'h' (track 1)"}},
      {"c k\xE3\x80\x80\tk k", {"t.orv:1:3: unsupported command 'k' (track 1)"}},
      {"c k\nk", {"t.orv:1:3: unsupported command 'k' (track 1)",
                  "t.orv:2:1: unsupported command 'k' (track 1)"}},
      // In the order of the places, not of the passes that found them.
      {"c k\n#TITEL x\nd } e\n/:2 f", {"t.orv:1:3: unsupported command 'k' (track 1)",
                                        "t.orv:2:1: unknown tag '#TITEL'",
                                        "t.orv:3:3: a group note end '}' has no opening '{'",
                                        "t.orv:4:1: a repeat has no end ':/'"}},
      // One line each: a control character shown escaped, a long quote cut.
      {"c \x01 d", {"t.orv:1:3: unsupported command '\\x01' (track 1)"}},
      {"$a-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=c;$a",
       {"t.orv:1:2: the macro name holds characters that names cannot use: "
        "'a-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"}},
      // "n" with the letter after it (which then reads as a command).
      {"c nx", {"t.orv:1:3: unsupported command 'nx' (track 1)"}},
      // An unknown tag: one warning, for everything its letters would say.
      {"c\n#TITEL My Song\nd", {"t.orv:2:1: unknown tag '#TITEL'"}},
      // Chords without their partner.
      {"c [e g", {"t.orv:1:3: a chord '[' has no closing ']' (track 1)"}},
      {"[c e];\nc ] e", {"t.orv:2:3: a chord end ']' has no opening '[' (track 2)"}},
      // Calls of macros that do not exist, or not yet.
      {"c $foo d", {"t.orv:1:3: no macro is named 'foo'"}},
      {"$x e;\n$x=c;", {"t.orv:1:1: macro 'x' is used before its definition"}},
      // The passes' own warnings.
      // The marks that stay in the text are named by the one warning.
      {"c\n  */", {"t.orv:2:3: a comment end '*/' has no start"}},
      // An unclosed comment: its text plays, and the one warning says so.
      {"c d /* unclosed\nc d", {"t.orv:1:5: a comment opened at 1:5 is never closed"}},
      {"c\n /:2 d", {"t.orv:2:2: a repeat has no end ':/'"}},
      {"{c d", {"t.orv:1:1: a group note '{' has no closing '}'"}},
      // A stray "}": one warning, for its length too.
      {"c }8 d", {"t.orv:1:3: a group note end '}' has no opening '{'"}},
      {"$a=$a;", {"t.orv:1:4: a macro calls itself (the call is removed)"}},
      {"$m{x}=%x;\n $m{\"c", {"t.orv:2:2: a double quote in macro arguments is not closed"}},
      {"$a b=c;$a", {"t.orv:1:2: the macro name holds characters that names cannot use: 'a b'"}},
      // A tag after blanks, also those an indented comment leaves.
      {"  #TITLE Fine\nc", {"t.orv:1:3: a tag must start its line: '#TITLE'"}},
      {"  /* x */\n  #TITLE Fine\nc", {"t.orv:2:3: a tag must start its line: '#TITLE'"}},
      // A byte-order mark before the first tag: the tag is read.
      {"\xEF\xBB\xBF#TITLE Fine\nc k", {"t.orv:2:3: unsupported command 'k' (track 1)"}},
      // Definitions that are not read as such say how one is written: a
      // call at a statement's start taken for a later definition's name...
      {"t120;\n$a\n$a = c d e f ;\n",
       {"t.orv:2:2: a macro definition is written $name=text; with one name before '=': "
        "'a\\n$a' is not one"}},
      // ...one in the middle of a statement, and one without its ";".
      {"t120\n$a = c d e f ;\n$a",
       {"t.orv:2:1: a macro definition starts a statement (the text's start or after ';'): "
        "'$a =' is read as a call",
        "t.orv:3:1: no macro is named 'a'"}},
      {"$a = c d", {"t.orv:1:1: a macro definition ends with ';': '$a =' has none and is read "
                    "as a call"}},
      // Definitions that cannot be read, and a timbre used but never defined.
      {"#OPM@1{4 5 31 5 0 0 0 23 1 1 3}\n@14-5 c @14-0 d",
       {"t.orv:1:1: '#OPM@1' holds 11 of the 46 values it needs (it defines nothing)",
        "t.orv:2:1: '@14-5' selects a timbre that is never defined (timbre 0 plays) (track 1)"}},
      {"#WAV9 x,1,0,AAAA\n@9-0 c", {"t.orv:1:7: 'x' is not a number (it counts as 0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MML m;
    m.compile(c.text);
    const std::vector<std::string> english =
        lines(MWarning::Block("t.orv", m.warningRecords, Lang::English));
    EXPECT_EQ(english, c.english);
    const std::vector<std::string> japanese =
        lines(MWarning::Block("t.orv", m.warningRecords, Lang::Japanese));
    ASSERT_EQ(japanese.size(), c.english.size());
    for (std::size_t i = 0; i < japanese.size(); ++i) {
      const std::string& en = c.english[i];
      const std::string place = en.substr(0, en.find(": ") + 2);
      EXPECT_EQ(japanese[i].rfind(place + MWarning::Text(m.warningRecords[i], Lang::Japanese), 0),
                0u)
          << japanese[i];
    }
  }
}

// A warning record says where its text ends too, and every call it was
// found in, outward: $b's text calls $a, which is defined only later and so
// expands when $b's text is read again at its call.
TEST(MMLPositionTest, RecordsNameTheEndAndTheCalls) {
  MML m;
  m.compile("$b=$a;\n$a=c kk;\ne $b");
  ASSERT_EQ(m.warningRecords.size(), 2u);
  EXPECT_EQ(m.warningRecords[0].index, MWarning::MacroDefinedLater);
  const MWarning::Record& r = m.warningRecords[1];
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.column, 6);
  EXPECT_EQ(r.endLine, 2);
  EXPECT_EQ(r.endColumn, 8) << "the run of two k";
  EXPECT_EQ(r.macro, "a");
  EXPECT_EQ(r.callLine, 1);
  EXPECT_EQ(r.callColumn, 4);
  EXPECT_EQ(r.outerCalls, (std::vector<MWarning::Call>{{"b", 3, 3, ""}}));
  EXPECT_EQ(MWarning::Line("t.orv", r, Lang::English),
            "t.orv:2:6: unsupported command 'k' (track 1) (in $a, called at 1:4) (in $b, called "
            "at 3:3)");

  MML tag;
  tag.compile("\xEF\xBB\xBF#TITLE Fine\nc");
  EXPECT_EQ(tag.MetaTitle(), "Fine");
}

TEST(MMLPositionTest, JapaneseLineNamesTrackAndCall) {
  MML m;
  m.compile("$m=c k;\nd $m");
  ASSERT_EQ(m.warningRecords.size(), 1u);
  EXPECT_EQ(MWarning::Line("<stdin>", m.warningRecords[0], Lang::Japanese),
            "<stdin>:1:6: 対応していないコマンド 'k' があります。（トラック 1）（$m の中、2:3 で呼び出し）");
}

// At most 100 lines, then one that counts the rest.
TEST(MMLPositionTest, BlockShowsAHundredLinesThenCountsTheRest) {
  std::string text;
  for (int i = 0; i < 105; ++i) text += "k\n";
  MML m;
  m.compile(text);
  ASSERT_EQ(m.warningRecords.size(), 105u);
  const std::vector<std::string> en = lines(MWarning::Block("a", m.warningRecords, Lang::English));
  ASSERT_EQ(en.size(), 101u);
  EXPECT_EQ(en[99], "a:100:1: unsupported command 'k' (track 1)");
  EXPECT_EQ(en[100], "5 more warnings");
  const std::vector<std::string> ja = lines(MWarning::Block("a", m.warningRecords, Lang::Japanese));
  EXPECT_EQ(ja[100], "ほかに 5 件の警告があります。");
}

TEST(MMLPositionTest, LocaleChoosesTheLanguage) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    Lang want;
  } cases[] = {
      // English unless the locale names Japanese: C and POSIX, the
      // containers' default, are English.
      {nullptr, nullptr, nullptr, Lang::English},
      {nullptr, nullptr, "C.UTF-8", Lang::English},
      {nullptr, nullptr, "POSIX", Lang::English},
      {nullptr, nullptr, "en_US.UTF-8", Lang::English},
      {nullptr, nullptr, "ja_JP.UTF-8", Lang::Japanese},
      {nullptr, nullptr, "ja_JP.eucJP", Lang::Japanese},
      {nullptr, nullptr, "C.EUC-JP", Lang::Japanese},
      {"", "en_GB", "ja_JP", Lang::English},  // an empty LC_ALL does not count
      {"ja_JP.UTF-8", "en_GB", "en_US", Lang::Japanese},
      {"C", "ja_JP", "ja_JP", Lang::English},
      {nullptr, "ja_JP", "en_US", Lang::Japanese},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MWarning::FromLocale(c.all, c.messages, c.lang), c.want)
        << (c.lang == nullptr ? "" : c.lang);
  }
}

}  // namespace
}  // namespace orvello

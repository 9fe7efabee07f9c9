// Tests of the macro pass.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/mml/MMLMacro.h"

namespace orvello {
namespace {

using testing::eventsOf;
using testing::expectTextPass;
using testing::preprocess;
using testing::TextCase;
using testing::warningLine;

TEST(MMLMacroTest, DefinitionsAndCalls) {
  const TextCase cases[] = {
      {"$a=cde;$a", "cde", ""},
      {"$a=c;$ab=d;$ab$a", "dc", ""},  // longest name first, no separator needed
      {"$ab=d;$a=c;$ab$a$abc", "dcdc", ""},
      {"$m{x,y}=%x%y%x;$m{c,d}", "cdc", ""},
      {"$m{x,xx}=%xx%x;$m{c,d}", "dc", ""},  // xx is tried before x
      {"$m{x}=%x;$m {c}", "c", ""},
      {"$m{x}=%x;$m\n\t{c}", "c", ""},
      {"$m{x}=[%x];$m{\"a,b;c\"}", "[a,b;c]", ""},
      {"$m{x}=[%x];$m{\"a\\\"b\"}", "[a\"b]", ""},
      {"$m{x,y}=%y%x;$m{\"1,2\",3}", "31,2", ""},
      // Outside quotes a backslash is plain, so the quote opens a quoting.
      {"$m{x}=[%x];$m{a\\\"b}", "[a\\b}]", warningLine(5)},
      {"$m{x}=[%x];$m{\"c}", "[c}]", warningLine(5)},
      {"$m{x}=[%x];$m{c", "[c]", ""},  // the arguments run to the end of the text
      {"$m{x}=[%x];$m c", "[%x] c", ""},  // no values: references stay
      {"$a=c;$a{d}", "c{d}", ""},        // a macro without parameters takes no list
      {"$m{x}=%x%x;$m{}", "", ""},
      {"$m{x=[%x];$m{c}", "[c]", ""},  // the parameters run on to the call's "}"
      {"$m{x=[%x}];$m{c}", "[c}]", ""},
      // The parameter text runs past the ";" to the call's "}": "x=e%;$p+{"
      // and "" name x and the empty parameter, and the empty value replaces
      // the bare "%".
      {"$p+{x=e%;$p+{,}", "e", ""},
      {"$m{x}=%x%%x;$m{c}", "c%c", ""},
      {"$m{,x}=%%x;$m{a,b}", "ab", ""},  // an empty name is a bare "%"
      {"$a=$a;$a", "", warningLine(4)},
      {"$a=$ab;$a", "b", warningLine(4)},
      {"$a=c;$a=$a e;$a", "c e", ""},  // the old text is used
      {"$a=c;$a=d;$a", "d", ""},
      {"$a-b=c;$a", "c", warningLine(8, "a-b")},
      {"$ a b =c;$a", "c", warningLine(8, "a b")},
      {"$ a =c;$a", "c", ""},
      {"$1=c;", "$1=c;", ""},
      {"$=c;", "$=c;", ""},
      {"c;$m=d;$m", "c;d", ""},
      {"c; \n $m=d;$m", "c; \n d", ""},
      // Not at a statement's start: read as a call, and said so.
      {"c$m=d;$m", "c$m=d;$m", warningLine(18, "m") + warningLine(12, "m")},
      {"$z", "$z", warningLine(12, "z")},
      {"$a=c", "$a=c", warningLine(19, "a")},  // no ";": not a definition
      // Bodies are expanded when defined, then calls in an expansion are
      // expanded when it is scanned again.
      {"$a=c;$b=$a$a;$a=d;$b", "cc", ""},
      {"$b=$a;$a=c;$b", "c", warningLine(13, "a")},  // b's body calls a before a exists
      {"$a=c;$m{x}=%x%x;$m{$a}", "cc", ""},
      {"$a=c;$m{x}=[%x];$m{\"$a,\"}", "[c,]", ""},
      {"$m{x,y}=%x%y;$n{p}=$m{%p,%p};$n{e}", "ee", ""},
  };
  expectTextPass(cases, preprocess);
}

TEST(MMLMacroTest, FewerValuesThanParameters) {
  // Only as many parameters as values are tried, longest name first; one of
  // them may stand for a value that was not given, which is empty.
  const TextCase cases[] = {
      {"$m{x,y}=%x%y;$m{c}", "c%y", ""},
      {"$m{x,yy}=[%x%yy];$m{c}", "[%x]", ""},
      {"$m{x,y}=%x%y;$m{c,d,e}", "cd", ""},
  };
  expectTextPass(cases, preprocess);
}

TEST(MMLMacroTest, DefinitionsLeaveNoTrace) {
  MML m;
  m.compile("$a=cde;$a");
  ASSERT_EQ(m.tracks.size(), 2u);  // the definition's ";" opens no track
  EXPECT_EQ(m.tracks[1]->NumEvents(), 6);
  EXPECT_EQ(m.Warnings(), "");
}

TEST(MMLMacroTest, DefinitionAfterMusicOnTheSameLine) {
  MML m;
  m.compile("c;$m=d;$m");
  ASSERT_EQ(m.tracks.size(), 3u);
  ASSERT_FALSE(eventsOf(m, 1).empty());
  ASSERT_FALSE(eventsOf(m, 2).empty());
  EXPECT_EQ(eventsOf(m, 1)[0].data0, 48);  // c
  EXPECT_EQ(eventsOf(m, 2)[0].data0, 50);  // d
}

TEST(MMLMacroTest, NotADefinitionIsInterpreted) {
  MML m;
  m.compile("$1=c;");
  // "$1" names no macro (a name starts with a letter); the three commands
  // are three mistakes.
  EXPECT_EQ(m.Warnings(), warningLine(0, "$") + warningLine(0, "1") + warningLine(0, "="));
  ASSERT_FALSE(eventsOf(m, 1).empty());
  EXPECT_EQ(eventsOf(m, 1)[0].data0, 48);
}

TEST(MMLMacroTest, ReplaceMacroExpandsAtTheCursor) {
  std::vector<macro> macros = {{"ab", "d", {}, {}}, {"a", "c", {}, {}}};
  MML m;
  m.string = "x$ab$a";
  m.letter = 2;  // just after the "$"
  EXPECT_TRUE(m.replaceMacro(macros));
  EXPECT_EQ(m.string, "xd$a");
  EXPECT_EQ(m.letter, 1);  // back on the place of the "$"

  m.string = "x$q";
  m.letter = 2;
  EXPECT_FALSE(m.replaceMacro(macros));
  EXPECT_EQ(m.string, "x$q");
  EXPECT_EQ(m.letter, 2);
}

// A chain of macros, each calling the previous one twice: level n is 2^n
// notes long, far beyond the text bound at thirty levels.
std::string doublingChain(int levels) {
  std::string text = "$a0=c;";
  for (int i = 1; i <= levels; ++i) {
    text += "$a" + std::to_string(i) + "=$a" + std::to_string(i - 1) + "$a" +
            std::to_string(i - 1) + ";";
  }
  return text + "$a" + std::to_string(levels);
}

// A compiler whose bound is lowered holds both passes to it.
TEST(MMLMacroTest, ALoweredBoundHoldsMacrosAndRepeats) {
  constexpr std::int64_t kBound = 4096;
  {
    MML m;
    const std::vector<std::string>& log = m.log;
    m.expandedTextLimit = kBound;
    preprocess(m, doublingChain(20));  // a million notes: within the program's bound
    EXPECT_LE(static_cast<std::int64_t>(m.string.size()), kBound);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(std::to_string(kBound)), std::string::npos) << log[0];
  }
  MML m;
  const std::vector<std::string>& log = m.log;
  m.expandedTextLimit = kBound;
  m.string = "/:2000cd:/";  // 4000 bytes fit; twice that does not
  m.processRepeat();
  EXPECT_EQ(m.string.size(), 4000u);
  m.string = "/:4000cd:/";
  m.processRepeat();
  EXPECT_EQ(m.string, "cd");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(std::to_string(kBound)), std::string::npos) << log[0];
}

TEST(MMLMacroTest, DoublingChainStopsAtTheTextBound) {
  MML m;
  const std::vector<std::string>& log = m.log;
  preprocess(m, doublingChain(30));
  EXPECT_LE(static_cast<std::int64_t>(m.string.size()), MML::MaxExpandedText);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(std::to_string(MML::MaxExpandedText)), std::string::npos) << log[0];
  EXPECT_EQ(m.Warnings(), "");
}

TEST(MMLMacroTest, DoublingChainWithinTheBoundExpandsFully) {
  MML m;
  const std::vector<std::string>& log = m.log;
  preprocess(m, doublingChain(20));
  EXPECT_EQ(m.string, std::string(1u << 20, 'c'));
  EXPECT_TRUE(log.empty());
}

TEST(MMLMacroTest, CycleThroughAnotherMacroEnds) {
  // a's body keeps its call of A (not yet defined); A expands to "$", which
  // calls a again.
  MML m;
  const std::vector<std::string>& log = m.log;
  preprocess(m, "$a=$Aa;$A=$;$a");
  EXPECT_LE(m.string.size(), 3u);
  EXPECT_EQ(m.string.front(), '$');
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("1000000"), std::string::npos) << log[0];
  EXPECT_EQ(m.Warnings(), warningLine(13, "A"));
}

TEST(MMLMacroTest, DeeplyNestedArgumentsDoNotOverflowTheStack) {
  constexpr int kDepth = 100000;
  std::string text = "$m{x}=%x;";
  for (int i = 0; i < kDepth; ++i) {
    text += "$m{";
  }
  text += "c";
  text += std::string(kDepth, '}');
  MML m;
  const std::vector<std::string>& log = m.log;
  preprocess(m, text);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("nested"), std::string::npos) << log[0];
  EXPECT_LE(m.string.size(), text.size());
  EXPECT_NE(m.string.find('c'), std::string::npos);  // nothing is lost
}

TEST(MMLMacroTest, ModeratelyNestedArgumentsExpand) {
  std::string text = "$m{x}=%x;";
  for (int i = 0; i < 100; ++i) {
    text += "$m{";
  }
  text += "c" + std::string(100, '}');
  MML m;
  preprocess(m, text);
  EXPECT_EQ(m.string, "c");
}

TEST(MMLMacroTest, ManyCallsInALongText) {
  // Each expansion costs its own length only; a piece of 200000 calls
  // expands completely.
  std::string text = "$a=cd;";
  for (int i = 0; i < 200000; ++i) {
    text += "$a";
  }
  std::string want;
  for (int i = 0; i < 200000; ++i) {
    want += "cd";
  }
  MML m;
  preprocess(m, text);
  EXPECT_EQ(m.string, want);
}

}  // namespace
}  // namespace orvello

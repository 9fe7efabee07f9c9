#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/mml/MMLMacro.h"
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::expectTextPass;
using testing::MLogCapture;
using testing::TextCase;
using testing::warningLine;

// Runs the comment pass and both halves of processMacro, as Play does before
// the white space is removed.
void preprocess(MML& m, const std::string& text) {
  m.processComment(text);
  m.processMacro();
}

TEST(MMLCommentTest, CommentsAndBackQuotes) {
  const TextCase cases[] = {
      {"c/*x*/d", "cd", ""},
      {"c/*x/*y*/d", "cd", ""},  // no nesting: the first "*/" closes
      {"c*/d", "c*/d", warningLine(2)},
      {"c/*d", "c/*d", warningLine(3)},
      {"c/**/d", "cd", ""},
      {"c/*/d", "c/*/d", warningLine(3)},  // the "*" of "/*" does not start "*/"
      {"c/*x\ny*/d/*z*/e", "cde", ""},
      // The scan goes on where the comment was: the "*/" after it stays.
      {"c/*x*/*/d", "c*/d", warningLine(2)},
      // A removed comment does not join its neighbours into a new mark.
      {"//*x*/*d", "/*d", ""},
      // A "*/" without a start stays, and its "/" may open a comment.
      {"*/*x*/d", "*d", warningLine(2)},
      {"*/c*/", "*/c*/", warningLine(2) + warningLine(2)},
      {"a`xyz`b", "ab", ""},
      {"a`xyzb", "a`xyzb", ""},
      {"a`x`b`y`c`z", "abc`z", ""},
      // Comments go first: a back quote inside a comment does not count.
      {"a/*`*/b`c`d", "abd", ""},
      {"a`/*`b*/c", "a`c", ""},
      {"ド/*レ*/ミ", "ドミ", ""},
  };
  expectTextPass(cases, [](MML& m, const std::string& t) { m.processComment(t); });
}

TEST(MMLTagTest, MetaTagsAreReadAndRemoved) {
  struct MetaCase {
    const char* text;
    const char* string;
    const char* title;
    const char* artist;
    const char* comment;
    const char* coding;
  } const cases[] = {
      {"#TITLE My Song\nc", "\nc", "My Song", "", "", ""},
      {"#TITLE\nc", "\nc", "", "", "", ""},
      {"#TITLE   \nc", "\nc", "", "", "", ""},
      // "\s*" may run over line ends up to the end of the text.
      {"c\n#TITLE \n\n", "c\n", "", "", "", ""},
      {"#TITLETEXT x\nc", "#TITLETEXT x\nc", "", "", "", ""},
      {"c #TITLE x", "c #TITLE x", "", "", "", ""},  // only at a line start
      {"#TITLE\tTabbed  value \nc", "\nc", "Tabbed  value ", "", "", ""},
      {"#COMMENT one\n#COMMENT two\nc", "\n\nc", "", "", "one\r\ntwo", ""},
      {"#ARTIST someone\n#CODING sjis\n#PRAGMA whatever\nc", "\n\n\nc", "", "someone", "", "sjis"},
      {"c\n#TITLE t\nd", "c\n\nd", "t", "", "", ""},
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.string, c.string) << c.text;
    EXPECT_EQ(m.metaArtist, c.artist) << c.text;
    EXPECT_EQ(m.metaComment, c.comment) << c.text;
    EXPECT_EQ(m.metaCoding, c.coding) << c.text;
    EXPECT_EQ(m.metaTitle, c.title) << c.text;
    EXPECT_EQ(m.warningStr, "") << c.text;
  }
}

TEST(MMLTagTest, FindMetaDescReturnsValuesInTextOrder) {
  MML m;
  m.string = "#X a\nc\n#X  b c\n#X\n#XY d";
  EXPECT_EQ(m.findMetaDescV("X"), (std::vector<std::string>{"a", "b c", ""}));
  EXPECT_EQ(m.string, "\nc\n\n\n#XY d");
  EXPECT_EQ(m.findMetaDescN("X"), "");
  EXPECT_TRUE(m.findMetaDescV("X").empty());
}

TEST(MMLTagTest, ReversalPragmas) {
  struct ReverseCase {
    const char* text;
    const char* string;
    bool relativeDir;
    bool velDir;
  } const cases[] = {
      {"#OCTAVE REVERSE\nc", "\nc", false, true},
      {"#VELOCITY  REVERSE  \nc", "\nc", true, false},
      {"#OCTAVE REVERSE\n#OCTAVE REVERSE\nc", "\n#OCTAVE REVERSE\nc", false, true},
      {"#OCTAVE REVERSED\nc", "#OCTAVE REVERSED\nc", true, true},
      {"#OCTAVEREVERSE\nc", "#OCTAVEREVERSE\nc", true, true},
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.string, c.string) << c.text;
    EXPECT_EQ(m.relativeDir, c.relativeDir) << c.text;
    EXPECT_EQ(m.velDir, c.velDir) << c.text;
  }
}

TEST(MMLTagTest, PolyphonyPragma) {
  struct PolyCase {
    const char* text;
    bool usingPoly;
    std::int64_t voices;
    bool force;
    std::size_t logLines;
  } const cases[] = {
      {"#USING POLY 4 force", true, 4, true, 0},
      {"#USING POLY 4 FoRcE", true, 4, true, 0},
      {"#using poly 4", false, 1, false, 0},  // the tag name is case-sensitive
      {"#USING  POLY 8", true, 8, false, 0},
      {"#USING POLY 1", false, 1, false, 0},
      {"#USING POLY 1 force", false, 1, false, 0},
      {"#USING POLY 100", true, 64, false, 0},
      {"#USING POLY 0", false, 1, false, 0},
      {"#USING POLY -3 force", false, 1, false, 0},
      {"#USING POLY force", false, 1, false, 1},
      {"#USING POLY 4x", false, 1, false, 1},
      {"#USING POLY 3 forced", true, 3, false, 0},
      {"#USING POLY 3 x  force", true, 3, true, 0},
      // Two lines: joined, the line break turned into a blank.
      {"#USING POLY 3\n#USING POLY 5 force", true, 3, true, 0},
      {"#USING POLY", false, 1, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    MLogCapture capture(log);
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.usingPoly, c.usingPoly) << c.text;
    EXPECT_EQ(m.polyVoice, c.voices) << c.text;
    EXPECT_EQ(m.polyForce, c.force) << c.text;
    EXPECT_EQ(log.size(), c.logLines) << c.text;
  }
}

TEST(MMLTagTest, FmGain) {
  struct GainCase {
    const char* text;
    double gain;
    std::size_t logLines;
  } const cases[] = {
      {"#FMGAIN 127", 20.0, 0},
      {"#FMGAIN 63.5", 10.0, 0},
      {"#FMGAIN -12.7", -2.0, 0},
      {"#FMGAIN 1.27e2", 20.0, 0},
      {"#FMGAIN 127\n#FMGAIN 0", 0.0, 0},  // the last line wins
      {"#FMGAIN", 0.0, 1},
      {"#FMGAIN loud", 0.0, 1},
      {"#FMGAIN 12 7", 0.0, 1},
      {"#FMGAIN 1e999", 0.0, 1},
      {"c", MOscOPM::kDefaultCommonGain, 0},  // untouched without the tag
  };
  for (const auto& c : cases) {
    MOscOPM::SetCommonGain(MOscOPM::kDefaultCommonGain);
    std::vector<std::string> log;
    MLogCapture capture(log);
    MML m;
    preprocess(m, c.text);
    EXPECT_DOUBLE_EQ(MOscOPM::CommonGain(), c.gain) << c.text;
    EXPECT_EQ(log.size(), c.logLines) << c.text;
  }
  MOscOPM::SetCommonGain(MOscOPM::kDefaultCommonGain);
}

// 46 tokens: enough for an OPM-form timbre.
std::string opmTimbreText(std::int64_t first) {
  std::string text;
  for (std::int64_t i = 0; i < 46; ++i) {
    text += std::to_string(first + i) + (i % 11 == 10 ? ",\n" : ", ");
  }
  return text;
}

TEST(MMLTagTest, TimbreDefinitionsReachTheBankAndLeaveTheText) {
  const std::string text = "#OPM@7 {" + opmTimbreText(1) + "}\nc\n#OPM@8{" +
                           opmTimbreText(3) + "} d\nx#OPM@9{" + opmTimbreText(5) + "}";
  MML m;
  preprocess(m, text);
  const std::vector<std::int64_t> t7 = MOscOPM::Timbre(7);
  const std::vector<std::int64_t> t8 = MOscOPM::Timbre(8);
  ASSERT_GE(t7.size(), 46u);
  ASSERT_GE(t8.size(), 46u);
  EXPECT_EQ(t7[0], 1);
  EXPECT_EQ(t7[45], 46);  // tokens on later lines are part of the definition
  EXPECT_EQ(t8[0], 3);
  // A definition not at a line start is not one.
  EXPECT_EQ(m.string, "\nc\n d\nx#OPM@9{" + opmTimbreText(5) + "}");
}

TEST(MMLTagTest, OpnTimbreLineIsRemoved) {
  MML m;
  preprocess(m, "#OPN@3{1 2 3}c");
  EXPECT_EQ(m.string, "c");
}

TEST(MMLTagTest, GameBoyWaveDefinitions) {
  struct GbCase {
    const char* text;
    std::int64_t slot;
    const char* digits;  // the 32 digits the slot must hold
  } const cases[] = {
      {"#WAV10 3,0123", 3, "01230000000000000000000000000000"},
      {"#WAV10 40,f", 31, "f0000000000000000000000000000000"},
      {"#WAV10 -2,fF", 0, "ff000000000000000000000000000000"},
      {"#WAV10 5, 89 AB", 5, "89ab0000000000000000000000000000"},  // blanks dropped, lower case
      {"#WAV10 6,0123456789abcdef0123456789abcdefff", 6, "0123456789abcdef0123456789abcdef"},
  };
  const auto nibble = [](char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.string, "") << c.text;
    for (std::int64_t i = 0; i < 32; ++i) {
      const double want = (nibble(c.digits[i]) - 7.5) / 7.5;
      EXPECT_DOUBLE_EQ(MOscGbWave::WaveEntry(c.slot, i), want) << c.text << " sample " << i;
    }
  }
  MOscGbWave::SetWave(0, MOscGbWave::kDefaultWave);
}

TEST(MMLTagTest, UserWaveDefinitions) {
  MML m;
  preprocess(m, "#WAV13 1,00FF\nc\n#WAV13 77,80\n#WAV13 2 , 0 0 f f 8");
  EXPECT_EQ(m.string, "\nc\n\n");
  ASSERT_EQ(MOscWave::WaveLength(1), 2);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(1, 0), -1.0);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(1, 1), 1.0);  // "FF" read as lower case
  ASSERT_EQ(MOscWave::WaveLength(31), 1);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(31, 0), (128 - 127.5) / 127.5);
  EXPECT_EQ(MOscWave::WaveLength(2), 2);  // "00ff8": the last digit unpaired
}

TEST(MMLTagTest, DpcmDefinitions) {
  MML m;
  preprocess(m, "#WAV9 20,300,5,QUJD\n#WAV9 2 , 64 , 0 , QU JD");
  EXPECT_EQ(m.string, "\n");
  EXPECT_EQ(MOscFcDpcm::Initial(15), 127);
  EXPECT_TRUE(MOscFcDpcm::Loop(15));
  EXPECT_EQ(MOscFcDpcm::Initial(2), 64);
  EXPECT_FALSE(MOscFcDpcm::Loop(2));
  // The data keeps its case (the alphabet tells "Q" from "q").
  MOscFcDpcm::SetWave(4, 0, 0, "QUJD");
  MOscFcDpcm::SetWave(5, 0, 0, "qujd");
  for (const std::int64_t slot : {2, 15}) {
    EXPECT_EQ(MOscFcDpcm::BitLength(slot), MOscFcDpcm::BitLength(4)) << slot;
    EXPECT_EQ(MOscFcDpcm::Word(slot, 0), MOscFcDpcm::Word(4, 0)) << slot;
  }
  EXPECT_NE(MOscFcDpcm::Word(5, 0), MOscFcDpcm::Word(4, 0));
}

TEST(MMLTagTest, WaveLinesThatCannotBeReadAreLoggedAndSkipped) {
  struct BadCase {
    const char* text;
    const char* tag;
  } const cases[] = {
      {"#WAV10 3", "#WAV10"},
      {"#WAV13 12", "#WAV13"},
      {"#WAV9 1,2,3", "#WAV9"},
  };
  for (const auto& c : cases) {
    const std::int64_t lengthBefore = MOscWave::WaveLength(12);
    std::vector<std::string> log;
    MLogCapture capture(log);
    MML m;
    preprocess(m, std::string(c.text) + "\nc");
    EXPECT_EQ(m.string, "\nc") << c.text;  // the line goes all the same
    ASSERT_EQ(log.size(), 1u) << c.text;
    EXPECT_NE(log[0].find(c.tag), std::string::npos) << log[0];
    EXPECT_EQ(MOscWave::WaveLength(12), lengthBefore) << c.text;
  }
}

TEST(MMLTagTest, UnreadableWaveNumberFillsWaveZero) {
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
  preprocess(m, "#WAV13 x1,ff00ff");
  EXPECT_EQ(MOscWave::WaveLength(0), 3);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(0, 0), 1.0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("x1"), std::string::npos) << log[0];
  std::string defaultWave = MOscWave::kDefaultWave;
  for (char& ch : defaultWave) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  MOscWave::SetWave(0, defaultWave);
}

// ---------------------------------------------------------------------------
// Macros.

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
      {"c$m=d;$m", "c$m=d;$m", ""},  // not at a statement start: a call
      {"$z", "$z", ""},
      {"$a=c", "$a=c", ""},  // no ";": not a definition
      // Bodies are expanded when defined, then calls in an expansion are
      // expanded when it is scanned again.
      {"$a=c;$b=$a$a;$a=d;$b", "cc", ""},
      {"$b=$a;$a=c;$b", "c", ""},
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
  EXPECT_EQ(m.warningStr, "");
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
  EXPECT_EQ(m.warningStr, warningLine(0, "$") + warningLine(0, "1") + warningLine(0, "="));
  ASSERT_FALSE(eventsOf(m, 1).empty());
  EXPECT_EQ(eventsOf(m, 1)[0].data0, 48);
}

TEST(MMLMacroTest, ReplaceMacroExpandsAtTheCursor) {
  std::vector<macro> macros = {{"ab", "d", {}}, {"a", "c", {}}};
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

TEST(MMLMacroTest, DoublingChainStopsAtTheTextBound) {
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
  preprocess(m, doublingChain(30));
  EXPECT_LE(static_cast<std::int64_t>(m.string.size()), MML::MaxExpandedText);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(std::to_string(MML::MaxExpandedText)), std::string::npos) << log[0];
  EXPECT_EQ(m.warningStr, "");
}

TEST(MMLMacroTest, DoublingChainWithinTheBoundExpandsFully) {
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
  preprocess(m, doublingChain(20));
  EXPECT_EQ(m.string, std::string(1u << 20, 'c'));
  EXPECT_TRUE(log.empty());
}

TEST(MMLMacroTest, CycleThroughAnotherMacroEnds) {
  // a's body keeps its call of A (not yet defined); A expands to "$", which
  // calls a again.
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
  preprocess(m, "$a=$Aa;$A=$;$a");
  EXPECT_LE(m.string.size(), 3u);
  EXPECT_EQ(m.string.front(), '$');
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("1000000"), std::string::npos) << log[0];
  EXPECT_EQ(m.warningStr, "");
}

TEST(MMLMacroTest, DeeplyNestedArgumentsDoNotOverflowTheStack) {
  constexpr int kDepth = 100000;
  std::string text = "$m{x}=%x;";
  for (int i = 0; i < kDepth; ++i) {
    text += "$m{";
  }
  text += "c";
  text += std::string(kDepth, '}');
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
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

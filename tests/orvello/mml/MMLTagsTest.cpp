// Tests of the tag pass: meta tags and the definitions it takes out.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {
namespace {

using testing::preprocess;
using testing::warningLine;

// The warnings of the passes run so far, in English, one line each.
std::vector<std::string> englishLines(const MML& m) {
  // Records are read in the order the passes added them and are not cleared, so the result holds
  // what m has gathered so far. The name "t" is only the prefix the expected lines carry, as in
  // "t:2:9: ...", where line and column follow it.
  std::vector<std::string> out;
  for (const MWarning::Record& r : m.warningRecords) {
    out.push_back(MWarning::Line("t", r, MWarning::Lang::English));
  }
  return out;
}

// Each row gives a text, what must be left of it and the four meta values. A tag goes without its
// line break, so "c\n#TITLE t\nd" leaves "c\n\nd" and the lines below keep their numbers. Blanks
// after the tag name are dropped, but those inside and after the value stay.
TEST(MMLTagTest, MetaTagsAreReadAndRemoved) {
  struct MetaCase {
    const char* text;
    const char* string;
    const char* title;
    const char* artist;
    const char* comment;
    const char* coding;
    // Compared with the complete warning text, so a row that leaves this out asserts that its text
    // warns of nothing. A longer name such as #TITLETEXT is an unknown tag: it warns and stays in
    // the text.
    std::string warnings = "";
  } const cases[] = {
      {"#TITLE My Song\nc", "\nc", "My Song", "", "", ""},
      {"#TITLE\nc", "\nc", "", "", "", ""},
      {"#TITLE   \nc", "\nc", "", "", "", ""},
      // "\s*" may run over line ends up to the end of the text.
      {"c\n#TITLE \n\n", "c\n", "", "", "", ""},
      {"#TITLETEXT x\nc", "#TITLETEXT x\nc", "", "", "", "", warningLine(9, "#TITLETEXT")},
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
    // Several #COMMENT lines are joined in text order with "\r\n", although the text itself breaks
    // its lines with "\n".
    EXPECT_EQ(m.metaComment, c.comment) << c.text;
    EXPECT_EQ(m.metaCoding, c.coding) << c.text;
    EXPECT_EQ(m.metaTitle, c.title) << c.text;
    EXPECT_EQ(m.Warnings(), c.warnings) << c.text;
  }
}

TEST(MMLTagTest, FindMetaDescReturnsValuesInTextOrder) {
  // The text is set directly and no pass runs, so #X can stand in for a tag name that the tag pass
  // would not know.
  MML m;
  m.string = "#X a\nc\n#X  b c\n#X\n#XY d";
  // This call also takes the matching lines out, which the checks after it rely on. A bare #X
  // counts as an empty value, and #XY is another name and stays.
  EXPECT_EQ(m.findMetaDescV("X"), (std::vector<std::string>{"a", "b c", ""}));
  EXPECT_EQ(m.string, "\nc\n\n\n#XY d");
  // With the lines gone there is nothing to find: the single-value form gives an empty string and
  // the list form an empty list, unlike the list with one empty string that a bare #X adds.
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

// The voice count is held within 1 to 64: 100 becomes 64, and 0, -3 or an unreadable count becomes
// 1. A count of 1 means no polyphony, and then force is dropped as well. The word force counts in
// either case and after other words, but not as the start of a longer word such as "forced".
TEST(MMLTagTest, PolyphonyPragma) {
  struct PolyCase {
    const char* text;
    bool usingPoly;
    std::int64_t voices;
    bool force;
    std::vector<std::string> warnings;
  } const cases[] = {
      {"#USING POLY 4 force", true, 4, true, {}},
      {"#USING POLY 4 FoRcE", true, 4, true, {}},
      // The tag name is case-sensitive.
      {"#using poly 4", false, 1, false, {"t:1:1: unknown tag '#using'"}},
      {"#USING  POLY 8", true, 8, false, {}},
      {"#USING POLY 1", false, 1, false, {}},
      {"#USING POLY 1 force", false, 1, false, {}},
      {"#USING POLY 100", true, 64, false, {}},
      {"#USING POLY 0", false, 1, false, {}},
      {"#USING POLY -3 force", false, 1, false, {}},
      {"#USING POLY force", false, 1, false, {"t:1:13: 'force' is not a number (it counts as 0)"}},
      {"#USING POLY 4x", false, 1, false, {"t:1:13: '4x' is not a number (it counts as 0)"}},
      {"#USING POLY 3 forced", true, 3, false, {}},
      {"#USING POLY 3 x  force", true, 3, true, {}},
      // Two lines: joined, the line break turned into a blank.
      {"#USING POLY 3\n#USING POLY 5 force", true, 3, true, {}},
      {"#USING POLY", false, 1, false, {}},
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.usingPoly, c.usingPoly) << c.text;
    EXPECT_EQ(m.polyVoice, c.voices) << c.text;
    EXPECT_EQ(m.polyForce, c.force) << c.text;
    // The argument of "#USING POLY 4x" starts after twelve characters, hence column 13 in the
    // expected warnings.
    EXPECT_EQ(englishLines(m), c.warnings) << c.text;
  }
}

// The tag's number is scaled by 20/127, so 63.5 gives 63.5 * 20 / 127 = 10. The whole rest of the
// line must read as one number: "12 7" does not, and neither does 1e999, which is beyond the range
// of a double. Both give a gain of 0 and a warning.
TEST(MMLTagTest, FmGain) {
  struct GainCase {
    const char* text;
    double gain;
    std::vector<std::string> warnings;
  } const cases[] = {
      {"#FMGAIN 127", 20.0, {}},
      {"#FMGAIN 63.5", 10.0, {}},
      {"#FMGAIN -12.7", -2.0, {}},
      {"#FMGAIN 1.27e2", 20.0, {}},
      {"#FMGAIN 127\n#FMGAIN 0", 0.0, {}},  // the last line wins
      {"#FMGAIN", 0.0, {"t:1:1: '' is not a number (it counts as 0)"}},
      {"#FMGAIN loud", 0.0, {"t:1:9: 'loud' is not a number (it counts as 0)"}},
      {"#FMGAIN 12 7", 0.0, {"t:1:9: '12 7' is not a number (it counts as 0)"}},
      {"c\n#FMGAIN 1e999", 0.0, {"t:2:9: '1e999' is not a number (it counts as 0)"}},
      {"c", MOscOPM::kDefaultCommonGain, {}},  // untouched without the tag
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_DOUBLE_EQ(m.definitions.fm.Gain(), c.gain) << c.text;
    EXPECT_EQ(englishLines(m), c.warnings) << c.text;
  }
}

// 46 tokens: enough for an OPM-form timbre.
std::string opmTimbreText(std::int64_t first) {
  // Consecutive numbers let a test tell from a value which position it came from. A line break
  // follows tokens 11, 22, 33 and 44, so the definition spans five lines, and the last token also
  // ends in a comma, which must not spoil the count.
  std::string text;
  for (std::int64_t i = 0; i < 46; ++i) {
    text += std::to_string(first + i) + (i % 11 == 10 ? ",\n" : ", ");
  }
  return text;
}

TEST(MMLTagTest, TimbreDefinitionsReachTheBankAndLeaveTheText) {
  // The three definitions start at 1, 3 and 5, so values that landed under the wrong number would
  // show. The first has a blank before its brace and the second has none; both forms must be read.
  const std::string text = "#OPM@7 {" + opmTimbreText(1) + "}\nc\n#OPM@8{" +
                           opmTimbreText(3) + "} d\nx#OPM@9{" + opmTimbreText(5) + "}";
  MML m;
  // The line breaks inside a definition go with it; only what follows the closing brace stays, so
  // the five lines of timbre 7 shrink to one empty line.
  preprocess(m, text);
  const std::vector<std::int64_t> t7 = m.definitions.fm.Timbre(7);
  const std::vector<std::int64_t> t8 = m.definitions.fm.Timbre(8);
  // These stop the test when a timbre is too short, because the checks below index up to element
  // 45.
  ASSERT_GE(t7.size(), 46u);
  ASSERT_GE(t8.size(), 46u);
  EXPECT_EQ(t7[0], 1);
  EXPECT_EQ(t7[45], 46);  // tokens on later lines are part of the definition
  EXPECT_EQ(t8[0], 3);
  // A definition not at a line start is not one.
  EXPECT_EQ(m.string, "\nc\n d\nx#OPM@9{" + opmTimbreText(5) + "}");
}

// Three values are too few to define a timbre, yet the definition still leaves the text, and the c
// right behind the brace stays.
TEST(MMLTagTest, OpnTimbreLineIsRemoved) {
  MML m;
  preprocess(m, "#OPN@3{1 2 3}c");
  EXPECT_EQ(m.string, "c");
}

TEST(MMLTagTest, GameBoyWaveDefinitions) {
  struct GbCase {
    const char* text;
    // Where the wave must land once its number has been held within 0 to 31: 40 goes to 31 and -2
    // to 0.
    std::int64_t slot;
    const char* digits;  // the 32 digits the slot must hold
  } const cases[] = {
      {"#WAV10 3,0123", 3, "01230000000000000000000000000000"},
      {"#WAV10 40,f", 31, "f0000000000000000000000000000000"},
      {"#WAV10 -2,fF", 0, "ff000000000000000000000000000000"},
      {"#WAV10 5, 89 AB", 5, "89ab0000000000000000000000000000"},  // blanks dropped, lower case
      {"#WAV10 6,0123456789abcdef0123456789abcdefff", 6, "0123456789abcdef0123456789abcdef"},
  };
  // Reads only 0 to 9 and lower-case a to f, so the digits column must be written in lower case;
  // 'F' would come out as -17.
  const auto nibble = [](char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.string, "") << c.text;
    // Reading the complete slot also checks the padding: missing digits count as 0, and digits
    // past the 32nd are dropped.
    for (std::int64_t i = 0; i < 32; ++i) {
      // Digits 0 to 15 map evenly onto -1 to 1: 0 gives (0 - 7.5) / 7.5 = -1 and f gives (15 -
      // 7.5) / 7.5 = 1.
      const double want = (nibble(c.digits[i]) - 7.5) / 7.5;
      EXPECT_DOUBLE_EQ(m.definitions.gbWaves.WaveEntry(c.slot, i), want) << c.text << " sample " << i;
    }
  }
}

// Here two hex digits make one sample, so the length of a wave is its number of complete pairs.
// Blanks around the fields and between the digits are dropped, and the wave number is held within
// range: 77 lands in slot 31.
TEST(MMLTagTest, UserWaveDefinitions) {
  MML m;
  preprocess(m, "#WAV13 1,00FF\nc\n#WAV13 77,80\n#WAV13 2 , 0 0 f f 8");
  EXPECT_EQ(m.string, "\nc\n\n");
  ASSERT_EQ(m.definitions.waves.WaveLength(1), 2);
  EXPECT_DOUBLE_EQ(m.definitions.waves.WaveEntry(1, 0), -1.0);
  EXPECT_DOUBLE_EQ(m.definitions.waves.WaveEntry(1, 1), 1.0);  // "FF" read as lower case
  ASSERT_EQ(m.definitions.waves.WaveLength(31), 1);
  // Hex 80 is 128, just above the middle of 0 to 255, so the sample is 0.5 / 127.5, about 0.004.
  EXPECT_DOUBLE_EQ(m.definitions.waves.WaveEntry(31, 0), (128 - 127.5) / 127.5);
  EXPECT_EQ(m.definitions.waves.WaveLength(2), 2);  // "00ff8": the last digit unpaired
}

// The fields are slot, initial value, loop and data. Out-of-range numbers are held at the limit:
// slot 20 becomes 15 and initial value 300 becomes 127. A loop field of 5 turns the loop on, as it
// is not 0. The second line has blanks around its fields and inside its data, which must not
// matter.
TEST(MMLTagTest, DpcmDefinitions) {
  MML m;
  preprocess(m, "#WAV9 20,300,5,QUJD\n#WAV9 2 , 64 , 0 , QU JD");
  EXPECT_EQ(m.string, "\n");
  EXPECT_EQ(m.definitions.dpcm.Initial(15), 127);
  EXPECT_TRUE(m.definitions.dpcm.Loop(15));
  EXPECT_EQ(m.definitions.dpcm.Initial(2), 64);
  EXPECT_FALSE(m.definitions.dpcm.Loop(2));
  // The data keeps its case (the alphabet tells "Q" from "q").
  MOscFcDpcm::Memory reference;
  // The reference is filled through Define in a memory of its own, without the tag pass, so it
  // shows what the data must decode to when nothing has altered its letters.
  reference.Define(4, 0, 0, "QUJD");
  reference.Define(5, 0, 0, "qujd");
  const MOscFcDpcm::Memory& dpcm = m.definitions.dpcm;
  for (const std::int64_t slot : {2, 15}) {
    EXPECT_EQ(dpcm.BitLength(slot), reference.BitLength(4)) << slot;
    EXPECT_EQ(dpcm.Word(slot, 0), reference.Word(4, 0)) << slot;
  }
  // Shows that the comparison above can fail: if both spellings gave the same word, lower-cased
  // data would go unnoticed.
  EXPECT_NE(reference.Word(5, 0), reference.Word(4, 0));
}

// Definitions with too few values are left out, with too many keep the first
// ones; a number that does not read counts as 0: each a warning at its place.
TEST(MMLTagTest, DefinitionsThatCannotBeReadWarnWhereTheyWereWritten) {
  // Every row needs at least one warning, since the loop reads the first one to decide whether the
  // definition was to be dropped. Columns point at the value itself, past leading blanks: in
  // "#WAV9 1, 2x" the 2 is the tenth character.
  struct BadCase {
    std::string text;
    std::vector<std::string> warnings;
  } const cases[] = {
      {"#WAV10 3", {"t:1:1: '#WAV10' holds 1 of the 2 values it needs (it defines nothing)"}},
      {"#WAV13 12", {"t:1:1: '#WAV13' holds 1 of the 2 values it needs (it defines nothing)"}},
      {"#WAV9 1,2,3", {"t:1:1: '#WAV9' holds 3 of the 4 values it needs (it defines nothing)"}},
      {"#WAV13 12,00ff,7",
       {"t:1:1: '#WAV13' holds 3 values, of which it takes 2 (the rest are left out)"}},
      {"#WAV9 1, 2x ,0,AAAA", {"t:1:10: '2x' is not a number (it counts as 0)"}},
      {"#OPM@5{4 5 31 5 0 0 0 23 1 1 3}",
       {"t:1:1: '#OPM@5' holds 11 of the 46 values it needs (it defines nothing)"}},
      {"#OPN@5{1 2 3}", {"t:1:1: '#OPN@5' holds 3 of the 42 values it needs (it defines nothing)"}},
      {"#OPM@200{" + std::string(46 * 2, ' ') + "}",
       {"t:1:1: '#OPM@200' numbers a timbre past the last one, 127 (it defines nothing)",
        "t:1:1: '#OPM@200' holds 0 of the 46 values it needs (it defines nothing)"}},
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text + "\nc");
    EXPECT_EQ(m.string, "\nc") << c.text;  // the line goes all the same
    EXPECT_EQ(englishLines(m), c.warnings) << c.text;
    // Matters for "#WAV13 12", whose slot 12 must stay undefined. The row with 12,00ff,7 skips the
    // check because surplus values do not stop a wave from being defined.
    if (c.warnings[0].find("defines nothing") != std::string::npos) {
      EXPECT_FALSE(m.definitions.waves.Defined(12)) << c.text;
    }
  }
  // The numbers of a timbre that do not read, each where it stands; the
  // ones past the last taken are named once, where they start.
  std::string numbers;
  // Token i starts at column 8 + 2 * i, after the seven characters of "#OPM@7{": token 3 at 14 and
  // token 50 at 108. "5-" is one character longer than the others, so token 55, the first one past
  // the 55 taken, starts at 8 + 110 + 1 = 119.
  for (int i = 0; i < 57; ++i) numbers += (i == 3 ? "x" : i == 50 ? "5-" : "1") + std::string(" ");
  MML m;
  preprocess(m, "#OPM@7{" + numbers + "}");
  EXPECT_EQ(englishLines(m),
            (std::vector<std::string>{
                "t:1:14: 'x' is not a number (it counts as 0)",
                "t:1:108: '5-' is not a number (it counts as 0)",
                "t:1:119: '#OPM@7' holds 57 values, of which it takes 55 (the rest are left out)"}));
  // The other tokens taken are 1, so a 0 here shows that an unreadable number keeps its place
  // instead of moving the later ones up.
  EXPECT_EQ(m.definitions.fm.Timbre(7)[3], 0);
  EXPECT_EQ(m.definitions.fm.Timbre(7)[50], 0);
}

// The number x1 counts as 0, so the data goes to wave 0 rather than being dropped: ff00ff makes
// three samples, the first of them 1.0.
TEST(MMLTagTest, UnreadableWaveNumberFillsWaveZero) {
  MML m;
  preprocess(m, "#WAV13 x1,ff00ff");
  EXPECT_EQ(m.definitions.waves.WaveLength(0), 3);
  EXPECT_DOUBLE_EQ(m.definitions.waves.WaveEntry(0, 0), 1.0);
  EXPECT_EQ(englishLines(m),
            (std::vector<std::string>{"t:1:8: 'x1' is not a number (it counts as 0)"}));
}

}  // namespace
}  // namespace orvello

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

using testing::MLogCapture;
using testing::preprocess;
using testing::warningLine;

TEST(MMLTagTest, MetaTagsAreReadAndRemoved) {
  // A removed tag takes its value with it but leaves its line break, so "#TITLE My Song\nc"
  // becomes "\nc". Blanks before the value are dropped and those after it kept, and several
  // #COMMENT lines are joined with "\r\n".
  struct MetaCase {
    const char* text;
    const char* string;
    const char* title;
    const char* artist;
    const char* comment;
    const char* coding;
    // The default lets a case that expects no warning leave this field out.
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
    EXPECT_EQ(m.metaComment, c.comment) << c.text;
    EXPECT_EQ(m.metaCoding, c.coding) << c.text;
    EXPECT_EQ(m.metaTitle, c.title) << c.text;
    EXPECT_EQ(m.warningStr, c.warnings) << c.text;
  }
}

// A tag without a value still counts, as an empty string, so the result has one entry for each
// matching line. "#XY" is a different tag and stays.
TEST(MMLTagTest, FindMetaDescReturnsValuesInTextOrder) {
  MML m;
  m.string = "#X a\nc\n#X  b c\n#X\n#XY d";
  EXPECT_EQ(m.findMetaDescV("X"), (std::vector<std::string>{"a", "b c", ""}));
  EXPECT_EQ(m.string, "\nc\n\n\n#XY d");
  // The first call took the "#X" lines out of the text, so repeated lookups find nothing: an empty
  // string from one function, an empty list from the other.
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

// The voice count is held to 1 to 64, so 100 gives 64 while 0 and -3 give 1. One voice means no
// polyphony, and then "force" is ignored too. "force" may stand later in the line and in any
// letter case, but must be a word of its own: "forced" does not count.
TEST(MMLTagTest, PolyphonyPragma) {
  struct PolyCase {
    const char* text;
    bool usingPoly;
    std::int64_t voices;
    bool force;
    // A count that cannot be read, such as "force" or "4x", is logged once and leaves polyphony
    // off; a missing argument does the same without a log line.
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

// The value is scaled by 20 / 127, so 63.5 becomes 10 and -12.7 becomes -2. Text that is not one
// finite number is logged and yields a gain of 0, not the default.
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
    // The gain is static and outlives each MML, so it is put back before each case; otherwise the
    // case without a tag would see the result of the one before it.
    MOscOPM::SetCommonGain(MOscOPM::kDefaultCommonGain);
    std::vector<std::string> log;
    MLogCapture capture(log);
    MML m;
    preprocess(m, c.text);
    EXPECT_DOUBLE_EQ(MOscOPM::CommonGain(), c.gain) << c.text;
    EXPECT_EQ(log.size(), c.logLines) << c.text;
  }
  // Later tests in the same process read this gain as well.
  MOscOPM::SetCommonGain(MOscOPM::kDefaultCommonGain);
}

// 46 tokens: enough for an OPM-form timbre.
std::string opmTimbreText(std::int64_t first) {
  std::string text;
  // The values count up from first, so token i must come back as first + i. A line break follows
  // tokens 10, 21, 32 and 43, which spreads the definition over several lines.
  for (std::int64_t i = 0; i < 46; ++i) {
    text += std::to_string(first + i) + (i % 11 == 10 ? ",\n" : ", ");
  }
  return text;
}

TEST(MMLTagTest, TimbreDefinitionsReachTheBankAndLeaveTheText) {
  // Timbre 7 opens the text and 8 opens a later line, while 9 has an "x" before it. What follows a
  // closing brace on its line, here " d", must survive.
  const std::string text = "#OPM@7 {" + opmTimbreText(1) + "}\nc\n#OPM@8{" +
                           opmTimbreText(3) + "} d\nx#OPM@9{" + opmTimbreText(5) + "}";
  MML m;
  preprocess(m, text);
  const std::vector<std::int64_t> t7 = MOscOPM::Timbre(7);
  const std::vector<std::int64_t> t8 = MOscOPM::Timbre(8);
  // The sizes are asserted first because the checks below index up to entry 45.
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

// The slot is held to 0 to 31, so 40 lands in 31 and -2 in 0. Short data is filled up with zeros
// to 32 digits and longer data is cut there.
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
  // Handles lower-case digits only, which is how the expected strings above are written.
  const auto nibble = [](char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
  };
  for (const auto& c : cases) {
    MML m;
    preprocess(m, c.text);
    EXPECT_EQ(m.string, "") << c.text;
    for (std::int64_t i = 0; i < 32; ++i) {
      // Maps the digits 0 to 15 evenly onto -1 to 1: 0 gives -7.5 / 7.5 = -1 and 15 gives 1.
      const double want = (nibble(c.digits[i]) - 7.5) / 7.5;
      EXPECT_DOUBLE_EQ(MOscGbWave::WaveEntry(c.slot, i), want) << c.text << " sample " << i;
    }
  }
  // The "-2" case overwrote wave 0 in the static table, so its default is restored for other
  // tests.
  MOscGbWave::SetWave(0, MOscGbWave::kDefaultWave);
}

// Two hex digits make one sample, mapped from 0 to 255 onto -1 to 1. Wave number 77 is held to 31.
TEST(MMLTagTest, UserWaveDefinitions) {
  MML m;
  preprocess(m, "#WAV13 1,00FF\nc\n#WAV13 77,80\n#WAV13 2 , 0 0 f f 8");
  EXPECT_EQ(m.string, "\nc\n\n");
  ASSERT_EQ(MOscWave::WaveLength(1), 2);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(1, 0), -1.0);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(1, 1), 1.0);  // "FF" read as lower case
  ASSERT_EQ(MOscWave::WaveLength(31), 1);
  // "80" is 128, just above the middle, so the sample is about 0.004 and not zero.
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(31, 0), (128 - 127.5) / 127.5);
  EXPECT_EQ(MOscWave::WaveLength(2), 2);  // "00ff8": the last digit unpaired
}

// The first line exceeds its limits: slot 20 becomes 15 and the initial value 300 becomes 127,
// while any non-zero loop field, here 5, turns looping on. The second has blanks between and
// inside its fields, and they must not change the data.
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
  // Slot 5 gets the lower-case spelling as a counter-check: its first word must differ from slot
  // 4's, or the comparison below could not show that case was kept.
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
    // The wave table is static and may already hold a wave 12, so the test compares with the
    // length found here instead of assuming a value.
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

// The line is logged but not skipped: its six digits still become three samples, and they go to
// wave 0.
TEST(MMLTagTest, UnreadableWaveNumberFillsWaveZero) {
  std::vector<std::string> log;
  MLogCapture capture(log);
  MML m;
  preprocess(m, "#WAV13 x1,ff00ff");
  EXPECT_EQ(MOscWave::WaveLength(0), 3);
  EXPECT_DOUBLE_EQ(MOscWave::WaveEntry(0, 0), 1.0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("x1"), std::string::npos) << log[0];
  // Wave 0 has just been overwritten in the shared table, so the default goes back, with its
  // digits in lower case.
  std::string defaultWave = MOscWave::kDefaultWave;
  for (char& ch : defaultWave) {
    // std::tolower is only defined for unsigned char values and EOF, hence the inner cast.
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  MOscWave::SetWave(0, defaultWave);
}

}  // namespace
}  // namespace orvello

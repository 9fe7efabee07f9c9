// Tests of the "@" commands and the events they record.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/ichannel/MHwLfoWord.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::warningLine;

using S = MEventStatus;

// Each wanted event gives the status, its two operands and the tick: a second quarter note starts
// at 96.
struct Case {
  const char* text;
  std::vector<Ev> want;  // events of track 1
};

// Every case gets a fresh compiler, so no form, octave or pipe carries over to the next. Warnings
// must be empty too, which is why a text that warns, such as "@k", has a test of its own.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.Warnings(), "") << c.text;
  }
}

// A form without a number is the current one: 3 at the start, 14 after "@14", and 6 in "@-1" after
// "@6-2", where only the sub number changes.
TEST(MMLAtmarkTest, WaveformWithSubNumber) {
  runCases({
      {"@6-2@-1", {{S::Form, 6, 2, 0}, {S::Form, 6, 1, 0}}},
      {"@", {{S::Form, 3, 0, 0}}},
      {"@14@", {{S::Form, 14, 0, 0}, {S::Form, 14, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, NonSelectorRecordsTheCurrentFormThenTheCharacterIsACommand) {
  MML m;
  m.compile("@k");
  EXPECT_EQ(eventsOf(m, 1), (std::vector<Ev>{{S::Form, 3, 0, 0}}));
  EXPECT_EQ(m.Warnings(), warningLine(0, "k"));
}

TEST(MMLAtmarkTest, EnvelopePointsAndRelease) {
  const S A1 = S::Envelope1Atk, P1 = S::Envelope1Point,
                     R1 = S::Envelope1Rel, A2 = S::Envelope2Atk,
                     P2 = S::Envelope2Point, R2 = S::Envelope2Rel;
  // After the envelope number come the attack, then pairs that each make a point, then a single
  // number left over as the release. With 0,10,20,30 the point is 10,20 and the release 30. A lone
  // 10 after the attack serves twice, as the release and as the point's first value, with 32 as
  // the second.
  runCases({
      {"@e1,0,10", {{A1, 0, 0, 0}, {P1, 10, 32, 0}, {R1, 10, 0, 0}}},
      {"@e1,0,10,20", {{A1, 0, 0, 0}, {P1, 10, 20, 0}, {R1, 0, 0, 0}}},
      {"@e1,0,10,20,30", {{A1, 0, 0, 0}, {P1, 10, 20, 0}, {R1, 30, 0, 0}}},
      {"@e1,0,10,20,30,40,50",
       {{A1, 0, 0, 0}, {P1, 10, 20, 0}, {P1, 30, 40, 0}, {R1, 50, 0, 0}}},
      {"@e2", {{A2, 0, 0, 0}, {P2, 64, 32, 0}, {R2, 0, 0, 0}}},
      // Missing numbers carry the previous point's values.
      {"@e1,5,10,20,,", {{A1, 5, 0, 0}, {P1, 10, 20, 0}, {P1, 10, 20, 0}, {R1, 0, 0, 0}}},
      {"@e7,3", {{A2, 3, 0, 0}, {P2, 64, 32, 0}, {R2, 0, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, LfoForms) {
  const S F = S::LFOFMSF, D = S::LFODPWD, T = S::LFODLTM,
                     G = S::LFOTarget;
  // The third number is stored one step further from 0 with its sign kept: 4 becomes 5 and -3
  // becomes -4. Left out together with its comma it gives 1, but a comma with nothing after it
  // gives 2. All four events are recorded even for a bare "@l".
  runCases({
      {"@l10,20", {{F, 1, 0, 0}, {D, 10, 20, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
      {"@l10,20,", {{F, 2, 0, 0}, {D, 10, 20, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
      {"@l10,20,-3-1,5,6,1", {{F, -4, 1, 0}, {D, 10, 20, 0}, {T, 5, 6, 0}, {G, 1, 0, 0}}},
      {"@l10,20,4,5", {{F, 5, 0, 0}, {D, 10, 20, 0}, {T, 5, 0, 0}, {G, 0, 0, 0}}},
      {"@l", {{F, 1, 0, 0}, {D, 0, 0, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
  });
}

// Order matters here. An output's pipe number is capped at 3 and raises maxPipe; an input or ring
// is capped at the maxPipe reached so far, so "@i50,9" gives 3 after "@o1,7" but 0 alone. "@s1"
// and "@s2" pair up the same way through maxSyncSource, while "@s5,9" keeps its 9 and leaves the
// maximum at 0.
TEST(MMLAtmarkTest, PipesAndSyncSourcesAreBookkept) {
  struct PipeCase {
    const char* text;
    std::vector<Ev> want;
    std::int64_t maxPipe;
    std::int64_t maxSyncSource;
  } const cases[] = {
      {"@o1,7@i50,9", {{S::Output, 1, 3, 0}, {S::Input, 50, 3, 0}}, 3, 0},
      {"@i50,9", {{S::Input, 50, 0, 0}}, 0, 0},
      {"@o2,1@r10,2", {{S::Output, 2, 1, 0}, {S::Ring, 10, 1, 0}}, 1, 0},
      {"@o1", {{S::Output, 1, 0, 0}}, 0, 0},
      {"@s1,7@s2,9", {{S::Sync, 1, 3, 0}, {S::Sync, 2, 3, 0}}, 0, 3},
      {"@s2,2", {{S::Sync, 2, 0, 0}}, 0, 0},
      {"@s5,9", {{S::Sync, 5, 9, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.maxPipe, c.maxPipe) << c.text;
    EXPECT_EQ(m.maxSyncSource, c.maxSyncSource) << c.text;
  }
}

// Not every value goes to the nearest limit. "@w" has no 0, so both 0 and -0 become 1, and "@n200"
// falls back to 0 and not to an upper limit.
TEST(MMLAtmarkTest, ClampedValues) {
  runCases({
      {"@w0", {{S::PWM, 1, 0, 0}}},
      {"@w-150", {{S::PWM, -99, 0, 0}}},
      {"@w-0", {{S::PWM, 1, 0, 0}}},
      {"@w", {{S::PWM, 50, 0, 0}}},
      {"@w200", {{S::PWM, 99, 0, 0}}},
      {"@p0", {{S::Pan, 1, 0, 0}}},
      {"@p", {{S::Pan, 64, 0, 0}}},
      {"@p200", {{S::Pan, 127, 0, 0}}},
      {"@x300", {{S::Expression, 127, 0, 0}}},
      {"@x", {{S::Expression, 127, 0, 0}}},
      {"@x5", {{S::Expression, 5, 0, 0}}},
      {"@n200", {{S::NoiseFreq, 0, 0, 0}}},
      {"@n50", {{S::NoiseFreq, 50, 0, 0}}},
      {"@d-5@d", {{S::Detune, -5, 0, 0}, {S::Detune, 0, 0, 0}}},
      {"@f1,-2,3,4", {{S::LPFSWTAMT, 1, -2, 0}, {S::LPFFRQRES, 3, 4, 0}}},
      {"@f-1", {{S::LPFSWTAMT, -1, 0, 0}, {S::LPFFRQRES, 0, 0, 0}}},
      // With no polyphony pragma the voice limit is at most 1.
      {"@pl5", {{S::Poly, 1, 0, 0}}},
  });
}

// A note name after "@u3," counts 12 keys per octave: o5c+ is 5 * 12 + 1 = 61, and o0c- would be
// -1 and is raised to 0. "@u3" without a comma and the unknown mode 5 record nothing and do not
// warn.
TEST(MMLAtmarkTest, PortamentoModes) {
  runCases({
      {"@u3,o5c+", {{S::PortBase, 61, 0, 0}}},
      {"@u3", {}},
      {"@u3,72", {{S::PortBase, 72, 0, 0}}},
      {"@u3,", {{S::PortBase, 60, 0, 0}}},
      {"@u3,200", {{S::PortBase, 127, 0, 0}}},
      {"@u3,o0c-", {{S::PortBase, 0, 0, 0}}},
      {"@u3,e", {{S::PortBase, 52, 0, 0}}},  // octave of the compiler: 4
      {"@u2,200", {{S::MidiPortRate, 127, 0, 0}}},
      {"@u2", {{S::MidiPortRate, 0, 0, 0}}},
      {"@u1@u", {{S::MidiPort, 1, 0, 0}, {S::MidiPort, 0, 0, 0}}},
      {"@u5", {}},
  });
}

// A seventh number is dropped and missing ones count as 0. The expected word comes from
// MHwLfoWord::Pack itself, so this test fixes the order of the values and not the bit layout.
TEST(MMLAtmarkTest, HardwareLfoPacksSixValues) {
  runCases({
      {"@mh1,2,3,4,5,6,7", {{S::HwLfo, MHwLfoWord::Pack(1, 2, 3, 4, 5, 6), 0, 0}}},
      {"@mh1,2", {{S::HwLfo, MHwLfoWord::Pack(1, 2, 0, 0, 0, 0), 0, 0}}},
      // "m" without "h" records nothing; the "x" is a command again.
      {"@mx", {{S::VolMode, 1, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, Formants) {
  runCases({
      {"@'a'", {{S::Formant, 0, 0, 0}}},
      {"@'u'", {{S::Formant, 4, 0, 0}}},
      {"@'ai'", {{S::Formant, -1, 0, 0}}},
      {"@''", {{S::Formant, -1, 0, 0}}},
      // No closing quote: nothing recorded, "ac" are notes.
      {"@'ac",
       {{S::NoteOn, 57, 100, 0}, {S::NoteOff, 57, 100, 90},
        {S::NoteOn, 48, 100, 96}, {S::NoteOff, 48, 100, 186}}},
  });
}

// "@ns" adds to the current transposition, so 3 and -2 give 48 + 1 = 49. The "@q" ticks come off
// the usual key-off at 90 of 96 ticks: n = 3 gives 90 - 6 = 84.
TEST(MMLAtmarkTest, CompilerStateCommands) {
  runCases({
      {"@ns-2c", {{S::NoteOn, 46, 100, 0}, {S::NoteOff, 46, 100, 90}}},
      {"ns3@ns-2c", {{S::NoteOn, 49, 100, 0}, {S::NoteOff, 49, 100, 90}}},
      {"@v200c", {{S::NoteOn, 48, 127, 0}, {S::NoteOff, 48, 127, 90}}},
      {"@vc", {{S::NoteOn, 48, 100, 0}, {S::NoteOff, 48, 100, 90}}},
      // "@q" sets a fixed gate reduction of 2 x n ticks (default n 2).
      {"@q3c", {{S::NoteOn, 48, 100, 0}, {S::NoteOff, 48, 100, 84}}},
      {"@qc", {{S::NoteOn, 48, 100, 0}, {S::NoteOff, 48, 100, 86}}},
  });
}

}  // namespace
}  // namespace orvello

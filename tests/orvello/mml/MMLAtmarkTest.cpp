#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::warningLine;

using E = MEvent;

struct Case {
  const char* text;
  std::vector<Ev> want;  // events of track 1
};

void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.warningStr, "") << c.text;
  }
}

TEST(MMLAtmarkTest, WaveformWithSubNumber) {
  runCases({
      {"@6-2@-1", {{E::StatusForm, 6, 2, 0}, {E::StatusForm, 6, 1, 0}}},
      {"@", {{E::StatusForm, 3, 0, 0}}},
      {"@14@", {{E::StatusForm, 14, 0, 0}, {E::StatusForm, 14, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, NonSelectorRecordsTheCurrentFormThenTheCharacterIsACommand) {
  MML m;
  m.compile("@k");
  EXPECT_EQ(eventsOf(m, 1), (std::vector<Ev>{{E::StatusForm, 3, 0, 0}}));
  EXPECT_EQ(m.warningStr, warningLine(0, "k"));
}

TEST(MMLAtmarkTest, EnvelopePointsAndRelease) {
  const std::int64_t A1 = E::StatusEnvelope1Atk, P1 = E::StatusEnvelope1Point,
                     R1 = E::StatusEnvelope1Rel, A2 = E::StatusEnvelope2Atk,
                     P2 = E::StatusEnvelope2Point, R2 = E::StatusEnvelope2Rel;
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
  const std::int64_t F = E::StatusLFOFMSF, D = E::StatusLFODPWD, T = E::StatusLFODLTM,
                     G = E::StatusLFOTarget;
  runCases({
      {"@l10,20", {{F, 1, 0, 0}, {D, 10, 20, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
      {"@l10,20,", {{F, 2, 0, 0}, {D, 10, 20, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
      {"@l10,20,-3-1,5,6,1", {{F, -4, 1, 0}, {D, 10, 20, 0}, {T, 5, 6, 0}, {G, 1, 0, 0}}},
      {"@l10,20,4,5", {{F, 5, 0, 0}, {D, 10, 20, 0}, {T, 5, 0, 0}, {G, 0, 0, 0}}},
      {"@l", {{F, 1, 0, 0}, {D, 0, 0, 0}, {T, 0, 0, 0}, {G, 0, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, PipesAndSyncSourcesAreBookkept) {
  struct PipeCase {
    const char* text;
    std::vector<Ev> want;
    std::int64_t maxPipe;
    std::int64_t maxSyncSource;
  } const cases[] = {
      {"@o1,7@i50,9", {{E::StatusOutput, 1, 3, 0}, {E::StatusInput, 50, 3, 0}}, 3, 0},
      {"@i50,9", {{E::StatusInput, 50, 0, 0}}, 0, 0},
      {"@o2,1@r10,2", {{E::StatusOutput, 2, 1, 0}, {E::StatusRing, 10, 1, 0}}, 1, 0},
      {"@o1", {{E::StatusOutput, 1, 0, 0}}, 0, 0},
      {"@s1,7@s2,9", {{E::StatusSync, 1, 3, 0}, {E::StatusSync, 2, 3, 0}}, 0, 3},
      {"@s2,2", {{E::StatusSync, 2, 0, 0}}, 0, 0},
      {"@s5,9", {{E::StatusSync, 5, 9, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.maxPipe, c.maxPipe) << c.text;
    EXPECT_EQ(m.maxSyncSource, c.maxSyncSource) << c.text;
  }
}

TEST(MMLAtmarkTest, ClampedValues) {
  runCases({
      {"@w0", {{E::StatusPWM, 1, 0, 0}}},
      {"@w-150", {{E::StatusPWM, -99, 0, 0}}},
      {"@w-0", {{E::StatusPWM, 1, 0, 0}}},
      {"@w", {{E::StatusPWM, 50, 0, 0}}},
      {"@w200", {{E::StatusPWM, 99, 0, 0}}},
      {"@p0", {{E::StatusPan, 1, 0, 0}}},
      {"@p", {{E::StatusPan, 64, 0, 0}}},
      {"@p200", {{E::StatusPan, 127, 0, 0}}},
      {"@x300", {{E::StatusExpression, 127, 0, 0}}},
      {"@x", {{E::StatusExpression, 127, 0, 0}}},
      {"@x5", {{E::StatusExpression, 5, 0, 0}}},
      {"@n200", {{E::StatusNoiseFreq, 0, 0, 0}}},
      {"@n50", {{E::StatusNoiseFreq, 50, 0, 0}}},
      {"@d-5@d", {{E::StatusDetune, -5, 0, 0}, {E::StatusDetune, 0, 0, 0}}},
      {"@f1,-2,3,4", {{E::StatusLPFSWTAMT, 1, -2, 0}, {E::StatusLPFFRQRES, 3, 4, 0}}},
      {"@f-1", {{E::StatusLPFSWTAMT, -1, 0, 0}, {E::StatusLPFFRQRES, 0, 0, 0}}},
      // With no polyphony pragma the voice limit is at most 1.
      {"@pl5", {{E::StatusPoly, 1, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, PortamentoModes) {
  runCases({
      {"@u3,o5c+", {{E::StatusPortBase, 61, 0, 0}}},
      {"@u3", {}},
      {"@u3,72", {{E::StatusPortBase, 72, 0, 0}}},
      {"@u3,", {{E::StatusPortBase, 60, 0, 0}}},
      {"@u3,200", {{E::StatusPortBase, 127, 0, 0}}},
      {"@u3,o0c-", {{E::StatusPortBase, 0, 0, 0}}},
      {"@u3,e", {{E::StatusPortBase, 52, 0, 0}}},  // octave of the compiler: 4
      {"@u2,200", {{E::StatusMidiPortRate, 127, 0, 0}}},
      {"@u2", {{E::StatusMidiPortRate, 0, 0, 0}}},
      {"@u1@u", {{E::StatusMidiPort, 1, 0, 0}, {E::StatusMidiPort, 0, 0, 0}}},
      {"@u5", {}},
  });
}

TEST(MMLAtmarkTest, HardwareLfoPacksSixValues) {
  runCases({
      {"@mh1,2,3,4,5,6,7", {{E::StatusHwLfo, MEvent::PackHwLfo(1, 2, 3, 4, 5, 6), 0, 0}}},
      {"@mh1,2", {{E::StatusHwLfo, MEvent::PackHwLfo(1, 2, 0, 0, 0, 0), 0, 0}}},
      // "m" without "h" records nothing; the "x" is a command again.
      {"@mx", {{E::StatusVolMode, 1, 0, 0}}},
  });
}

TEST(MMLAtmarkTest, Formants) {
  runCases({
      {"@'a'", {{E::StatusFormant, 0, 0, 0}}},
      {"@'u'", {{E::StatusFormant, 4, 0, 0}}},
      {"@'ai'", {{E::StatusFormant, -1, 0, 0}}},
      {"@''", {{E::StatusFormant, -1, 0, 0}}},
      // No closing quote: nothing recorded, "ac" are notes.
      {"@'ac",
       {{E::StatusNoteOn, 57, 100, 0}, {E::StatusNoteOff, 57, 100, 90},
        {E::StatusNoteOn, 48, 100, 96}, {E::StatusNoteOff, 48, 100, 186}}},
  });
}

TEST(MMLAtmarkTest, CompilerStateCommands) {
  runCases({
      {"@ns-2c", {{E::StatusNoteOn, 46, 100, 0}, {E::StatusNoteOff, 46, 100, 90}}},
      {"ns3@ns-2c", {{E::StatusNoteOn, 49, 100, 0}, {E::StatusNoteOff, 49, 100, 90}}},
      {"@v200c", {{E::StatusNoteOn, 48, 127, 0}, {E::StatusNoteOff, 48, 127, 90}}},
      {"@vc", {{E::StatusNoteOn, 48, 100, 0}, {E::StatusNoteOff, 48, 100, 90}}},
      // "@q" sets a fixed gate reduction of 2 x n ticks (default n 2).
      {"@q3c", {{E::StatusNoteOn, 48, 100, 0}, {E::StatusNoteOff, 48, 100, 84}}},
      {"@qc", {{E::StatusNoteOn, 48, 100, 0}, {E::StatusNoteOff, 48, 100, 86}}},
  });
}

}  // namespace
}  // namespace orvello

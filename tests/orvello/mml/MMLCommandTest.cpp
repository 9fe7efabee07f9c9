// Tests of the letter commands and the events they record.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::warningLine;

constexpr MEventStatus On = MEventStatus::NoteOn;
constexpr MEventStatus Off = MEventStatus::NoteOff;
constexpr MEventStatus Note = MEventStatus::Note;
constexpr MEventStatus Port = MEventStatus::Portamento;
constexpr MEventStatus Tempo = MEventStatus::Tempo;
constexpr MEventStatus Vol = MEventStatus::VolMode;

struct TrackCase {
  const char* text;
  std::vector<Ev> want;  // events of track 1
  std::string warnings;
};

void runTrackCases(const std::vector<TrackCase>& cases) {
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.Warnings(), c.warnings) << c.text;
  }
}

TEST(MMLCommandTest, VelocityCommands) {
  runTrackCases({
      {"vc", {{On, 48, 95, 0}, {Off, 48, 95, 90}}, ""},
      {"v15c", {{On, 48, 127, 0}, {Off, 48, 127, 90}}, ""},
      {"v16c", {{On, 48, 127, 0}, {Off, 48, 127, 90}}, ""},
      {"v0c", {{On, 48, 7, 0}, {Off, 48, 7, 90}}, ""},
      {"v99999999999999999999c", {{On, 48, 127, 0}, {Off, 48, 127, 90}}, ""},
      // After "v" the steps are 8; after "@v" they are 1.
      {"v10(c", {{On, 48, 95, 0}, {Off, 48, 95, 90}}, ""},
      {"v10)2c", {{On, 48, 71, 0}, {Off, 48, 71, 90}}, ""},
      {"(3c", {{On, 48, 103, 0}, {Off, 48, 103, 90}}, ""},
      {"@v120(20c", {{On, 48, 127, 0}, {Off, 48, 127, 90}}, ""},
      {"@v3)5c", {{On, 48, 0, 0}, {Off, 48, 0, 90}}, ""},
  });
}

TEST(MMLCommandTest, OctaveCommands) {
  runTrackCases({
      {"o9c", {{On, 96, 100, 0}, {Off, 96, 100, 90}}, ""},
      {"o0>>>oc", {{On, -24, 100, 0}, {Off, -24, 100, 90}}, ""},
      {"<c>>c", {{On, 60, 100, 0}, {Off, 60, 100, 90}, {On, 36, 100, 96}, {Off, 36, 100, 186}},
       ""},
      {"o99999999999999999999c", {{On, 96, 100, 0}, {Off, 96, 100, 90}}, ""},
      // The minus is not part of the octave number: "o" keeps 4 and "-" warns.
      {"o-c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(0, "-")},
  });
}

TEST(MMLCommandTest, LengthsTiesAndSlurs) {
  runTrackCases({
      {"l3c", {{On, 48, 100, 0}, {Off, 48, 100, 120}}, ""},
      {"c385", {{On, 48, 100, 0}, {Off, 48, 100, 0}}, ""},
      {"l.c", {{On, 48, 100, 0}, {Off, 48, 100, 135}}, ""},
      {"l8c4.", {{On, 48, 100, 0}, {Off, 48, 100, 135}}, ""},
      {"l16l0c", {{On, 48, 100, 0}, {Off, 48, 100, 22}}, ""},
      {"c4&8", {{On, 48, 100, 0}, {Off, 48, 100, 135}}, ""},
      {"c%10", {{On, 48, 100, 0}, {Off, 48, 100, 9}}, ""},
      {"c%10&%6.", {{On, 48, 100, 0}, {Off, 48, 100, 17}}, ""},
      {"c4&d4", {{On, 48, 100, 0}, {Note, 50, 0, 96}, {Off, 50, 100, 186}}, ""},
      {"c+d-e#", {{On, 49, 100, 0}, {Off, 49, 100, 90},
                  {On, 49, 100, 96}, {Off, 49, 100, 186},
                  {On, 53, 100, 192}, {Off, 53, 100, 282}}, ""},
      {"r4c%0", {{On, 48, 100, 96}, {Off, 48, 100, 96}}, ""},
      {"r%5.c8", {{On, 48, 100, 7}, {Off, 48, 100, 52}}, ""},
      {"q8c", {{On, 48, 100, 0}, {Off, 48, 100, 48}}, ""},
      {"q8qc", {{On, 48, 100, 0}, {Off, 48, 100, 48}}, ""},
      // White space is gone before the interpreter runs: "l1 6" is "l16".
      {"l1 6c", {{On, 48, 100, 0}, {Off, 48, 100, 22}}, ""},
      // Lengths beyond 64 bits saturate and give 0 ticks.
      {"c99999999999999999999", {{On, 48, 100, 0}, {Off, 48, 100, 0}}, ""},
  });
}

TEST(MMLCommandTest, PortamentoAndTranspose) {
  runTrackCases({
      {"c*e4", {{Port, -4, 96, 0}, {On, 52, 100, 0}, {Off, 52, 100, 90}, {Port, 0, 0, 96}}, ""},
      {"ns2c", {{On, 50, 100, 0}, {Off, 50, 100, 90}}, ""},
      {"ns2ns-3c", {{On, 45, 100, 0}, {Off, 45, 100, 90}}, ""},
      {"ns2nsc", {{On, 50, 100, 0}, {Off, 50, 100, 90}}, ""},
      {"x3x", {{Vol, 3, 0, 0}, {Vol, 1, 0, 0}}, ""},
      // "n" not followed by "s" warns with both characters; the second one
      // is then read as a command of its own.
      {"nx", {{Vol, 1, 0, 0}}, warningLine(0, "nx")},
      {"n", {}, warningLine(0, "n")},
  });
}

TEST(MMLCommandTest, ChordsRecordInTickOrder) {
  MML m;
  m.compile("[ceg]c");
  const std::vector<Ev> want = {{On, 48, 100, 0},  {On, 52, 100, 0},  {On, 55, 100, 0},
                                {Off, 48, 100, 90}, {Off, 52, 100, 90}, {Off, 55, 100, 90},
                                {On, 48, 100, 96},  {Off, 48, 100, 186}};
  EXPECT_EQ(eventsOf(m, 1), want);
}

TEST(MMLCommandTest, UnknownAndNonAsciiCharacters) {
  runTrackCases({
      {"k", {}, warningLine(0, "k")},
      // One warning for each mistake: a run of the same one on a line
      // shares it.
      {"k=c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(0, "k") + warningLine(0, "=")},
      {"k kc", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(0, "k")},
      {"kck", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(0, "k") + warningLine(0, "k")},
      {"k\n=c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(0, "k") + warningLine(0, "=")},
      // A full-width letter and an invalid byte are skipped silently.
      {"\xEF\xBD\x83" "c\xFF", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, ""},
  });
}

TEST(MMLCommandTest, TempoGoesToTheConductorAtTheTrackPosition) {
  struct Case {
    const char* text;
    std::vector<Ev> want;  // events of track 0
  } const cases[] = {
      {"t120.5t", {{Tempo, 12050, 0, 0}, {Tempo, 12000, 0, 0}}},
      {"t0", {{Tempo, 100, 0, 0}}},
      {"t150.25", {{Tempo, 15025, 0, 0}}},
      {"c;c;cct90", {{Tempo, 9000, 0, 192}}},
  };
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 0), c.want) << c.text;
  }
}

TEST(MMLCommandTest, TrackSeparatorReusesEmptyTracks) {
  struct Case {
    const char* text;
    std::size_t tracks;
    std::int64_t trackNo;
  } const cases[] = {
      {"c", 2, 1},
      {"c;d", 3, 2},
      {"c;;d", 3, 2},
      {";;c", 2, 1},
      {"c;", 3, 2},  // the empty last track is dropped by the tail, not here
  };
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(m.tracks.size(), c.tracks) << c.text;
    EXPECT_EQ(m.trackNo, c.trackNo) << c.text;
  }
}

TEST(MMLCommandTest, ReusedEmptyTrackStartsAfresh) {
  // A track without events may still have moved or changed its gate; the
  // separator replaces it by a new one.
  runTrackCases({
      {"r4;c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, ""},
      {"q8;c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, ""},
      {"@q9;c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, ""},
      {"[;c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, warningLine(10)},
      {";;;c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, ""},
  });
}

TEST(MMLCommandTest, TrackSeparatorResetsOnlyTrackState) {
  MML m;
  // octave, velocity and transposition reset per track; length and a
  // pending slur do not carry (keyoff is set again), the length does.
  m.compile("o6v3ns1l8c&;d");
  const std::vector<Ev> want = {{On, 50, 100, 0}, {Off, 50, 100, 45}};
  EXPECT_EQ(eventsOf(m, 2), want);
}

TEST(MMLCommandTest, TrackCountIsBounded) {
    std::string text;
  for (std::int64_t i = 0; i < MML::MaxTracks + 10; ++i) {
    text += "c;";
  }
  MML m;
  const std::vector<std::string>& log = m.log;
  m.compile(text);
  EXPECT_EQ(static_cast<std::int64_t>(m.tracks.size()), MML::MaxTracks);
  EXPECT_TRUE(m.trackLimitHit);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("tracks"), std::string::npos);
}

}  // namespace
}  // namespace orvello

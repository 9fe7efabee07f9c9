// Tests of the piece a compile makes: its tracks, what it defines, and that it stands on its own.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/piece/Piece.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::warningLine;

TEST(MMLPieceTest, TailClosesTheTracksAndThePieceTakesThem) {
  MML m;
  const auto piece = m.Compile("kc;");
  EXPECT_EQ(piece->warningText, warningLine(0, "k"));
  ASSERT_EQ(piece->warnings.size(), 1u);
  // The empty track opened by the last ";" is gone.
  ASSERT_EQ(piece->tracks.size(), 2u);
  EXPECT_EQ(piece->MusicTracks(), 1);
  EXPECT_TRUE(m.tracks.empty()) << "the compiler keeps nothing of the piece";
  // 384 ticks of tail, then the close event.
  const std::vector<Ev> music = {{MEventStatus::NoteOn, 48, 100, 0},
                                 {MEventStatus::NoteOff, 48, 100, 90},
                                 {MEventStatus::Close, 0, 0, 480}};
  EXPECT_EQ(testing::eventsOf(*piece->tracks[1]), music);
  // Conducted: a quarter note plus three seconds.
  EXPECT_EQ(piece->totalMSec, 3500);
  const std::vector<Ev> conductor = {{MEventStatus::Close, 0, 0, 96},
                                     {MEventStatus::EOT, 0, 0, 672}};
  EXPECT_EQ(testing::eventsOf(*piece->tracks[0]), conductor);
}

TEST(MMLPieceTest, EmptyPieceKeepsOnlyTheConductor) {
  MML m;
  const auto piece = m.Compile("");
  EXPECT_EQ(piece->tracks.size(), 1u);
  EXPECT_EQ(piece->totalMSec, 3000);
  EXPECT_EQ(piece->warningText, "");
  EXPECT_TRUE(piece->log.empty());
}

TEST(MMLPieceTest, PipesAndSyncSourcesFollowTheHighestNumbers) {
  struct Case {
    const char* text;
    std::int64_t pipes;
    std::int64_t syncSources;
  } const cases[] = {
      {"c", 1, 1},
      {"@o1,2c;@i1,2d", 3, 1},
      {"@o1,9c;@s1,7d", 4, 4},
  };
  for (const auto& c : cases) {
    MML m;
    const auto piece = m.Compile(c.text);
    EXPECT_EQ(piece->pipes, c.pipes) << c.text;
    EXPECT_EQ(piece->syncSources, c.syncSources) << c.text;
  }
}

TEST(MMLPieceTest, PolyphonicTracksWhereRequested) {
  struct Case {
    const char* head;
    std::vector<std::int64_t> voices;  // per track, conductor first
  } const cases[] = {
      {"#USING POLY 4\n", {0, 0, 4, 0}},
      {"#USING POLY 4 force\n", {0, 4, 4, 4}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    MML m;
    const auto piece = m.Compile(std::string(c.head) + "c;@pl1d;e");
    EXPECT_EQ(piece->voices, c.voices) << c.head;
  }
}

// What a text defines is its piece's: another compile, on the same
// compiler or not, neither sees it nor changes it.
TEST(MMLPieceTest, DefinitionsBelongToTheirPiece) {
  std::string timbre;
  for (int i = 0; i < 46; ++i) timbre += std::to_string(i % 8) + " ";
  const std::string defining = "#OPM@3{" + timbre + "}\n#FMGAIN 60\n#WAV13 2,00ff\n"
                               "#WAV10 1,f0\n#WAV9 4,10,1,QUJD\n@14-3 c";
  MML m;
  const auto first = m.Compile(defining);
  const auto plain = m.Compile("@14-3 c");
  for (const Piece* p : {first.get(), plain.get()}) {
    const bool defines = p == first.get();
    EXPECT_EQ(p->definitions.fm.Timbre(3).empty(), !defines);
    EXPECT_EQ(p->definitions.fm.Gain(), defines ? 60 * 20.0 / 127 : MOscOPM::kDefaultCommonGain);
    EXPECT_EQ(p->definitions.waves.Defined(2), defines);
    EXPECT_EQ(p->definitions.gbWaves.Defined(1), defines);
    EXPECT_EQ(p->definitions.dpcm.Defined(4), defines);
  }
  EXPECT_EQ(m.Compile(defining)->definitions.fm.Timbre(3), first->definitions.fm.Timbre(3));
}

// The noise LFO comes with a timbre of the piece's own, which ties the
// tracks that select it; the same numbers in another piece tie nothing.
TEST(MMLPieceTest, TheTrackOrderReadsThePiecesTimbres) {
  std::string noise;
  for (int i = 0; i < 47; ++i) noise += (i == 46 ? "15 3" : "1") + std::string(" ");
  MML m;
  const auto tied = m.Compile("#OPM@5{" + noise + "}\n@14-5 c; @14-5 d; c");
  EXPECT_EQ(tied->order, (std::vector<std::vector<std::size_t>>{{}, {}, {1}, {}}));
  const auto free = m.Compile("@14-5 c; @14-5 d; c");
  EXPECT_EQ(free->order, (std::vector<std::vector<std::size_t>>{{}, {}, {}, {}}));
}

TEST(MMLPieceTest, WhatTheCompilerLeftOutIsInThePiecesLog) {
  MML m;
  m.expandedTextLimit = 100;
  const auto piece = m.Compile("/:1000 c:/");
  ASSERT_EQ(piece->log.size(), 1u);
  EXPECT_NE(piece->log[0].find("repeats not expanded further"), std::string::npos);
  EXPECT_TRUE(m.Compile("c")->log.empty()) << "a new compile starts a new log";
}

}  // namespace
}  // namespace orvello

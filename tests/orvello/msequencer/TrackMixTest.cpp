// The mix of per-track lanes: same values as adding in place, solo, mute and parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/msequencer/MTaskPool.h"
#include "orvello/mtime/MVirtualTime.h"

namespace orvello {
namespace {

struct Rendered {
  std::vector<double> mix;
  std::map<std::int64_t, std::vector<double>> parts;
};

// Renders the first chunks of text on virtual time with the sequencer set up
// by configure; parts are kept when keepParts is set.
Rendered render(const std::string& text, bool keepParts,
                const std::function<void(MSequencer&)>& configure = {}) {
  constexpr std::size_t kChunks = 40;  // past the first buffer swap
  MRandom::Reset();
  MVirtualTime clock;
  std::unique_ptr<MML> mml = NewMML();
  mml->sequencer->SetTime(clock.Facility());
  Rendered out;
  std::size_t chunks = 0;
  if (keepParts) {
    mml->sequencer->SetTrackRecorder([&](std::int64_t track, const double* s, std::int64_t i) {
      if (chunks >= kChunks) return;
      auto& part = out.parts[track];
      part.insert(part.end(), s + i, s + i + MSequencer::ChunkSamples);
    });
  }
  mml->sequencer->SetWaveRecorder([&](double* s, std::int64_t i) {
    if (chunks >= kChunks) return;
    out.mix.insert(out.mix.end(), s + i, s + i + MSequencer::ChunkSamples);
    ++chunks;
  });
  if (configure) configure(*mml->sequencer);
  mml->Play(text);
  for (int step = 0; step < 1000000 && chunks < kChunks; ++step) {
    mml->SampleData();
    clock.Advance(2);
  }
  mml->Stop();
  EXPECT_EQ(chunks, kChunks) << text;
  return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Chords on polyphonic tracks add several voices at a frame; pipes, sync and
// the FM noise LFO tie tracks together.
const char* const kPieces[] = {
    "#USING POLY 6 force\n"
    "t150 @1 l8 o4 /:8 [ceg] [dfa] [egb] [c<e>g] :/;\n"
    "@3 @p10 l4 o5 /:8 [cgb<e>] [dfa<c>] :/;\n"
    "@4 o3 l2 /:8 c g :/",
    "@o1,1 @1 o3 l8 /:16 c g :/;\n"
    "@i6,1 @6 o5 l8 /:16 e d :/;\n"
    "@s1,1 @2 o2 l4 /:16 c :/;\n"
    "@s2,1 @3 o4 l4 /:16 g :/",
    "#OPM@0{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 "
    "31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0 15 3 200 60 40 3 2 0 0}\n"
    "@14 o4 l8 /:16 c e g :/;\n"
    "@14 @mh3,180,50,40,4,2 o5 l8 /:16 e g :/;\n"
    "@1 o3 l4 /:16 c :/",
};

TEST(TrackMix, LanesGiveTheSameValuesAsAddingInPlace) {
  for (const char* piece : kPieces) {
    const Rendered inPlace = render(piece, false);
    const Rendered laned = render(piece, true);
    EXPECT_TRUE(sameBits(inPlace.mix, laned.mix)) << piece;
    EXPECT_GE(laned.parts.size(), 3u) << piece;
    // Side by side, each slice mixed behind the tracks as they go: the
    // same mix and the same parts.
    for (const std::int64_t threads : {2, 4}) {
      const Rendered side = render(piece, true, [&](MSequencer& s) { s.SetThreads(threads); });
      EXPECT_TRUE(sameBits(side.mix, inPlace.mix)) << piece << ", " << threads << " threads";
      ASSERT_EQ(side.parts.size(), laned.parts.size()) << piece;
      for (const auto& [track, part] : laned.parts) {
        EXPECT_TRUE(sameBits(side.parts.at(track), part)) << piece << ", track " << track;
      }
    }
  }
}

TEST(TrackMix, SoloGivesTheTracksPartAndMuteLeavesTheOthersAlone) {
  const char* piece = kPieces[0];
  const Rendered all = render(piece, true);
  for (std::int64_t track = 1; track <= 3; ++track) {
    std::vector<bool> only(4, false);
    only[static_cast<std::size_t>(track)] = true;
    const Rendered solo =
        render(piece, true, [&](MSequencer& s) { s.SetMixed(only, false); });
    // A lone track's mix is its part: every sum starts at +0.0.
    EXPECT_TRUE(sameBits(solo.mix, all.parts.at(track))) << "solo " << track;
    // The parts do not depend on what the mix holds.
    EXPECT_TRUE(sameBits(solo.parts.at(track), all.parts.at(track))) << "solo " << track;
  }
  const Rendered silent = render(piece, true, [](MSequencer& s) { s.SetMixed({}, false); });
  EXPECT_TRUE(sameBits(silent.mix, std::vector<double>(all.mix.size(), 0.0)));
  EXPECT_TRUE(sameBits(silent.parts.at(2), all.parts.at(2))) << "muted tracks still render";
}

TEST(TrackMix, MutingTheLastTracksKeepsTheSumsOfTheEarlierOnes) {
  // Tracks 1 and 2 mixed, track 3 left out: the mix is part 1 plus part 2,
  // added lane by lane, which for these monophonic tracks is part 1 + part 2.
  const char* piece = "@1 o4 l8 /:16 c e g :/; @5 o5 l8 /:16 e g :/; @3 o3 l4 /:16 c :/";
  const Rendered all = render(piece, true);
  const Rendered two = render(piece, true, [](MSequencer& s) { s.SetMixed({true, true, true}, false); });
  std::vector<double> sum(all.mix.size());
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = 0.0 + all.parts.at(1)[i] + all.parts.at(2)[i];
  EXPECT_TRUE(sameBits(two.mix, sum));
  EXPECT_FALSE(sameBits(two.mix, all.mix));
}

TEST(TrackMix, ByDefaultOnlyTracksThatShareTheWorkRenderSideBySide) {
  const std::string eightFm =
      "t120 @14 o4 l4 /:30 c e g e :/; @14 o4 /:30 e g b g :/; @14 o3 /:30 c c g g :/;"
      "@14 o5 l8 /:30 c d e f g a b < c > :/; @14 o5 l2 /:30 g e :/; @14 o4 l2 /:30 b g :/;"
      "@14 o2 l1 /:30 c :/; @14 o6 l16 /:60 c e g < c > g e c r :/";
  // An FM track of two voices holds most of the work; a short piece of
  // light voices costs less than the pool's start.
  const std::string oneHeavy =
      "#USING POLY 4 force\nt120 @3 o4 l2 /:30 [ceg] [dfa] :/; @14 o3 l4 /:30 [c<c>] [g<g>] :/";
  const std::string shortLight = "t120 @3 l8 /:4 c d e f :/; @5 l4 /:4 c g :/";
  const struct {
    const std::string* text;
    std::int64_t threads;
    bool sideBySide;
  } cases[] = {
      {&eightFm, 0, true},   {&oneHeavy, 0, false}, {&shortLight, 0, false},
      {&oneHeavy, 4, true},  {&shortLight, 2, true}, {&eightFm, 1, false},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MML> mml = NewMML();
    MVirtualTime clock;
    mml->sequencer->SetTime(clock.Facility());
    mml->sequencer->SetThreads(c.threads);
    mml->Play(*c.text);
    // A machine of one core has no threads to choose.
    const bool cores = c.threads > 0 || MTaskPool::AvailableCores() > 1;
    EXPECT_EQ(mml->sequencer->RendersSideBySide(), c.sideBySide && cores)
        << c.threads << " threads: " << c.text->substr(0, 40);
    mml->Stop();
  }
}

}  // namespace
}  // namespace orvello

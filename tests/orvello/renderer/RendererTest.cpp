// The renderer: the mix of per-track lanes, solo, mute and parts, threads, render-ahead and pulls of any size.
#include "orvello/renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/msequencer/MTaskPool.h"

namespace orvello {
namespace {

constexpr std::int64_t kFrames = 40 * Renderer::kChunkFrames;  // past the first buffer

struct Rendered {
  std::vector<double> mix;
  std::map<std::int64_t, std::vector<double>> parts;
};

std::shared_ptr<const Piece> compile(const std::string& text) { return MML().Compile(text); }

// The first kFrames of piece, pulled `pull` frames at a time; parts are kept
// with options.trackParts.
Rendered render(const std::shared_ptr<const Piece>& piece, const Renderer::Options& options,
                std::int64_t pull = Renderer::kChunkFrames) {
  Renderer renderer(piece, options);
  Rendered out;
  out.mix.resize(2 * kFrames);
  const auto tracks = static_cast<std::size_t>(piece->MusicTracks());
  std::vector<std::vector<double>> parts(options.trackParts ? tracks : 0,
                                         std::vector<double>(2 * kFrames));
  std::vector<double*> into(tracks);
  for (std::int64_t at = 0; at < kFrames; at += pull) {
    const std::int64_t n = std::min(pull, kFrames - at);
    for (std::size_t t = 0; t < parts.size(); ++t) into[t] = parts[t].data() + 2 * at;
    renderer.Render(out.mix.data() + 2 * at, n, parts.empty() ? nullptr : into.data());
    EXPECT_EQ(renderer.Position(), at + n);
  }
  for (std::size_t t = 0; t < parts.size(); ++t) out.parts[static_cast<std::int64_t>(t) + 1] = parts[t];
  return out;
}

Renderer::Options withParts(std::int64_t threads = 1) {
  Renderer::Options o;
  o.trackParts = true;
  o.threads = threads;
  return o;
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

TEST(Renderer, LanesGiveTheSameValuesAsAddingInPlace) {
  for (const char* text : kPieces) {
    const auto piece = compile(text);
    const Rendered inPlace = render(piece, {});
    const Rendered laned = render(piece, withParts());
    EXPECT_TRUE(sameBits(inPlace.mix, laned.mix)) << text;
    EXPECT_GE(laned.parts.size(), 3u) << text;
    // Side by side, each slice mixed behind the tracks as they go, and
    // rendered ahead on the pool: the same mix and the same parts.
    for (const std::int64_t threads : {1, 2, 4}) {
      Renderer::Options options = withParts(threads);
      options.renderAhead = threads == 1;
      const Rendered side = render(piece, options);
      EXPECT_TRUE(sameBits(side.mix, inPlace.mix)) << text << ", " << threads << " threads";
      ASSERT_EQ(side.parts.size(), laned.parts.size()) << text;
      for (const auto& [track, part] : laned.parts) {
        EXPECT_TRUE(sameBits(side.parts.at(track), part)) << text << ", track " << track;
      }
    }
  }
}

// However the caller cuts the frames it asks for, inside slices or across
// buffers, they are the same frames.
TEST(Renderer, PullsOfAnySizeGiveTheSameFrames) {
  const auto piece = compile(kPieces[1]);
  const Rendered whole = render(piece, withParts());
  for (const std::int64_t pull : {1, 1000, 32769, 262144 + 7}) {
    for (const std::int64_t threads : {1, 3}) {
      const Rendered cut = render(piece, withParts(threads), pull);
      EXPECT_TRUE(sameBits(cut.mix, whole.mix)) << pull << " frames a pull, " << threads;
      EXPECT_TRUE(sameBits(cut.parts.at(2), whole.parts.at(2))) << pull << ", " << threads;
    }
  }
}

TEST(Renderer, SoloGivesTheTracksPartAndMuteLeavesTheOthersAlone) {
  const auto piece = compile(kPieces[0]);
  const Rendered all = render(piece, withParts());
  for (std::int64_t track = 1; track <= 3; ++track) {
    Renderer::Options solo = withParts();
    solo.mixed.assign(4, false);
    solo.mixed[static_cast<std::size_t>(track)] = true;
    const Rendered alone = render(piece, solo);
    // A lone track's mix is its part: every sum starts at +0.0.
    EXPECT_TRUE(sameBits(alone.mix, all.parts.at(track))) << "solo " << track;
    // The parts do not depend on what the mix holds.
    EXPECT_TRUE(sameBits(alone.parts.at(track), all.parts.at(track))) << "solo " << track;
  }
  Renderer::Options none = withParts();
  none.mixed.assign(4, false);
  const Rendered silent = render(piece, none);
  EXPECT_TRUE(sameBits(silent.mix, std::vector<double>(all.mix.size(), 0.0)));
  EXPECT_TRUE(sameBits(silent.parts.at(2), all.parts.at(2))) << "muted tracks still render";
}

TEST(Renderer, MutingTheLastTracksKeepsTheSumsOfTheEarlierOnes) {
  // Tracks 1 and 2 mixed, track 3 left out: the mix is part 1 plus part 2,
  // added lane by lane, which for these monophonic tracks is part 1 + part 2.
  const auto piece = compile("@1 o4 l8 /:16 c e g :/; @5 o5 l8 /:16 e g :/; @3 o3 l4 /:16 c :/");
  const Rendered all = render(piece, withParts());
  Renderer::Options two = withParts();
  two.mixed = {true, true, true, false};
  const Rendered mixed = render(piece, two);
  std::vector<double> sum(all.mix.size());
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = 0.0 + all.parts.at(1)[i] + all.parts.at(2)[i];
  EXPECT_TRUE(sameBits(mixed.mix, sum));
  EXPECT_FALSE(sameBits(mixed.mix, all.mix));
}

TEST(Renderer, ByDefaultOnlyTracksThatShareTheWorkRenderSideBySide) {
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
    bool renderAhead;
    bool sideBySide;
  } cases[] = {
      {&eightFm, 0, false, true},    {&oneHeavy, 0, false, false}, {&shortLight, 0, false, false},
      {&oneHeavy, 4, false, true},   {&shortLight, 2, false, true}, {&eightFm, 1, false, false},
      {&shortLight, 1, true, true},  // rendering ahead is on the pool
  };
  for (const auto& c : cases) {
    Renderer::Options options;
    options.threads = c.threads;
    options.renderAhead = c.renderAhead;
    Renderer renderer(compile(*c.text), options);
    // A machine of one core has no threads to choose.
    const bool cores = c.threads > 0 || MTaskPool::AvailableCores() > 1;
    EXPECT_EQ(renderer.RendersSideBySide(), c.sideBySide && cores)
        << c.threads << " threads: " << c.text->substr(0, 40);
  }
}

// Parts of more tracks than their lanes and buffers fit side by side in the
// budget are streamed on the calling thread (a slice of each at a time):
// the same values; solo and mute of as many tracks still go side by side.
TEST(Renderer, PartsOfManyTracksStreamOnOneThreadWithTheSameValues) {
  std::string forty;
  for (int t = 0; t < 40; ++t) forty += "@" + std::to_string(t % 6) + " o4 l8 /:8 cdeg :/;";
  const auto piece = compile(forty);
  const Rendered side = render(piece, withParts(1));
  Renderer::Options four = withParts(4);
  EXPECT_FALSE(Renderer(piece, four).RendersSideBySide()) << "40 tracks of parts: 400 MB";
  const Rendered streamed = render(piece, four);
  EXPECT_TRUE(sameBits(streamed.mix, side.mix));
  for (const auto& [track, part] : side.parts) {
    EXPECT_TRUE(sameBits(streamed.parts.at(track), part)) << "track " << track;
  }
  Renderer::Options mute;
  mute.threads = 4;
  mute.mixed.assign(41, true);
  mute.mixed[7] = false;
  const bool cores = MTaskPool::AvailableCores() > 1;
  EXPECT_EQ(Renderer(piece, mute).RendersSideBySide(), cores) << "40 tracks of lanes: 80 MB";
}

// A renderer may go while its pool still renders ahead: its tasks are
// cancelled and waited for before anything they use goes.
TEST(Renderer, GoesCleanlyWhileItsPoolRendersAhead) {
  const auto piece = compile(kPieces[2]);
  std::vector<double> mix(2 * Renderer::kChunkFrames);
  for (const std::int64_t threads : {1, 4}) {
    for (const bool pulled : {false, true}) {
      Renderer::Options options;
      options.threads = threads;
      options.renderAhead = true;
      Renderer renderer(piece, options);
      if (pulled) renderer.Render(mix.data(), Renderer::kChunkFrames);
    }
  }
}

}  // namespace
}  // namespace orvello

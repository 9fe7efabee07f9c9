// Loops: a looped render against the same music written out, the passes' frames, the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/renderer/Renderer.h"
#include "orvello/session/SessionPlan.h"

namespace orvello {
namespace {

std::shared_ptr<const Piece> compile(const std::string& text) { return MML().Compile(text); }

// The whole render the program makes of piece with options, as doubles.
std::vector<double> render(const std::shared_ptr<const Piece>& piece, Renderer::Options options,
                           std::vector<double>* part1 = nullptr) {
  const std::int64_t frames = SessionPlan::For(Renderer::TotalMSec(*piece, options)).finalFrames;
  options.trackParts = part1 != nullptr;
  Renderer renderer(piece, options);
  std::vector<double> mix(static_cast<std::size_t>(2 * frames));
  std::vector<std::vector<double>> parts(part1 != nullptr ? piece->MusicTracks() : 0,
                                         std::vector<double>(mix.size()));
  std::vector<double*> into;
  for (auto& p : parts) into.push_back(p.data());
  renderer.Render(mix.data(), frames, into.empty() ? nullptr : into.data());
  if (part1 != nullptr) *part1 = parts[0];
  return mix;
}

Renderer::Options passes(std::int64_t n, std::int64_t fadeFrames = 0) {
  Renderer::Options o;
  o.passes = n;
  o.fadeFrames = fadeFrames;
  return o;
}

// The frames first .. first + count of a render.
std::vector<double> frames(const std::vector<double>& mix, std::int64_t first, std::int64_t count) {
  return {mix.begin() + 2 * first, mix.begin() + 2 * (first + count)};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Where the first frame of a and b differs, -1 where the shorter is the
// longer's start.
std::int64_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<std::int64_t>(i / 2);
  }
  return -1;
}

// A looping track carries on as a driver does: three passes of each piece
// sound exactly as the music written out three times, the state of the
// channel (a glide's start, a tied note and its LFO), the tempo map and
// each track's own loop going on through every seam.
TEST(RendererLoop, ThreePassesSoundAsTheMusicWrittenOutThreeTimes) {
  const struct {
    const char* trap;
    const char* looped;
    const char* written;
  } cases[] = {
      {"portamento across the seam: the first glide of a pass starts at the note before it",
       "t120 @u1 @u2,40 l4 o4 c ! e g o3 c o4",
       "t120 @u1 @u2,40 l4 o4 c e g o3 c o4 e g o3 c o4 e g o3 c o4"},
      {"a note tied over the loop end: the loop's first note goes on without an attack",
       "t120 l4 o5 @e1,20,60,90,20 c ! d e f g&", "t120 l4 o5 @e1,20,60,90,20 c d e f g& d e f g& d e f g&"},
      {"an LFO held across it: a vibrato on a note tied into the next pass",
       "t120 o5 @l40,37 l2 c ! d e&", "t120 o5 @l40,37 l2 c d e& d e& d e&"},
      {"tracks of different loop lengths: each loops on its own, in step",
       "t120 l8 o5 c4 ! cdefgab o6 c o5; o3 l4 c ! g",
       "t120 l8 o5 c4 cdefgab o6 c o5 cdefgab o6 c o5 cdefgab o6 c o5;"
       "o3 l4 c g g g g g g g g g g g g"},
      {"a loop that starts before the others' goes on through its own pass past the end",
       "t120 l4 o5 c c ! d e f g; o3 l4 c ! e g a b",
       "t120 l4 o5 c c d e f g d e f g d e f g; o3 l4 c e g a b e g a b e g a b e g a b"},
      {"a tempo change inside the loop replays, and the tempo at the marker is restored",
       "t150 l4 o5 c ! d t90 e f t60 g; o3 l4 c ! g",
       "t150 l4 o5 c d t90 e f t60 g t150 d t90 e f t60 g t150 d t90 e f t60 g;"
       "o3 l4 c g g g g g g g g g g g g"},
      {"a track that plays once, in the intro, rings out into the loop",
       "t120 l4 o5 r1 ! c e g b; o6 @e1,0,40,60,90 c1 ; o4 l4 c1 ! e",
       "t120 l4 o5 r1 c e g b c e g b c e g b; o6 @e1,0,40,60,90 c1 ; o4 l4 c1 e e e e e e e e e e e e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trap);
    const auto looped = compile(c.looped);
    ASSERT_TRUE(looped->loop.Loops());
    EXPECT_TRUE(looped->loop.linedUp);
    const std::vector<double> three = render(looped, passes(3));
    const std::vector<double> written = render(compile(c.written), passes(1));
    // The music, and the tails of the tracks that finish a pass of their
    // own. (The tails after it may differ where a modulation runs through
    // them: a voice renders in runs from event to event, and the looped
    // track's end is an event where the music written out has none.)
    const std::int64_t music = looped->loop.EndFrame(3) + looped->loop.overrunFrames;
    ASSERT_GE(std::min(three.size(), written.size()) / 2, static_cast<std::size_t>(music));
    EXPECT_EQ(firstDifference(frames(three, 0, music), frames(written, 0, music)), -1);
  }
}

TEST(RendererLoop, OnePassIsTheStartOfThreeAndEveryPassLastsTheSameWholeFrames) {
  // At 130 beats a minute a pass of a whole note lasts 81415.38... frames:
  // each pass is held to the same whole number, so the passes after the
  // first (which starts from the intro's state: here its pan) are the same,
  // sample for sample.
  const auto piece =
      compile("t130 l8 o5 @p20 c4 ! c d e f g f e d @p100; o3 l4 @2 c ! c g c g");
  const PieceLoop& loop = piece->loop;
  ASSERT_TRUE(loop.Loops());
  EXPECT_EQ(loop.startFrame, 20354);  // ceil(96 x 44100 / 208)
  EXPECT_TRUE(loop.passFrames == 81415 || loop.passFrames == 81416) << loop.passFrames;
  const std::vector<double> one = render(piece, passes(1));
  const std::vector<double> three = render(piece, passes(3));
  const std::int64_t end = loop.EndFrame(1);
  EXPECT_TRUE(sameBits(frames(one, 0, end), frames(three, 0, end)));
  const std::int64_t p = loop.passFrames;
  EXPECT_TRUE(sameBits(frames(three, loop.EndFrame(1), p), frames(three, loop.EndFrame(2), p)));
  // The first pass follows the intro, not a pass: it is not the second.
  EXPECT_TRUE(sameBits(frames(three, loop.startFrame, p), frames(one, loop.startFrame, p)));
  EXPECT_FALSE(sameBits(frames(three, loop.startFrame, p), frames(three, loop.EndFrame(1), p)));
}

TEST(RendererLoop, AFadeScalesTheMusicGoingOnDownToSilence) {
  const auto piece = compile("t120 l8 o5 c4 ! cdefgfed; o3 l4 c ! c g c g");
  const std::int64_t fade = 44100;
  std::vector<double> part;
  std::vector<double> fadedPart;
  const std::vector<double> faded = render(piece, passes(2, fade), &fadedPart);
  const std::vector<double> on = render(piece, passes(4), &part);
  const std::int64_t start = piece->loop.EndFrame(2);
  ASSERT_GT(on.size(), 2u * static_cast<std::size_t>(start + fade));
  EXPECT_TRUE(sameBits(frames(faded, 0, start), frames(on, 0, start)));
  for (std::int64_t f = start; f < start + fade; ++f) {
    const double gain = static_cast<double>(start + fade - f) / static_cast<double>(fade);
    for (std::int64_t c = 0; c < 2; ++c) {
      const auto i = static_cast<std::size_t>(2 * f + c);
      ASSERT_EQ(faded[i], on[i] * gain) << f;
      ASSERT_EQ(fadedPart[i], part[i] * gain) << f;
    }
  }
  // Silence after the fade, up to the end of the render.
  for (std::size_t i = 2 * static_cast<std::size_t>(start + fade); i < faded.size(); ++i) {
    ASSERT_EQ(faded[i], 0.0) << i;
  }
  EXPECT_EQ(Renderer::TotalMSec(*piece, passes(2, fade)), (start + fade) * 1000 / 44100);
}

TEST(RendererLoop, APieceWithoutAMarkerIgnoresPassesAndFade) {
  const auto piece = compile("t120 l8 o5 cdefgfed; o3 l4 c g c g");
  EXPECT_FALSE(piece->loop.Loops());
  EXPECT_TRUE(sameBits(render(piece, passes(3, 44100)), render(piece, passes(1))));
  EXPECT_EQ(Renderer::TotalMSec(*piece, passes(3, 44100)), piece->totalMSec);
}

}  // namespace
}  // namespace orvello

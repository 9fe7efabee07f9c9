// Spans, trimmed tails and waiting for the first sound, fed in blocks of every size.
#include <gtest/gtest.h>

#include <vector>

#include "orvello2wav/FrameSelection.h"

#include "orvello/session/PcmConverter.h"

namespace orvello {
namespace {

// One value per frame (both channels alike); 0 is silence.
std::vector<std::int16_t> Select(FrameSelection::Span span, const std::vector<std::int16_t>& frames,
                                 std::size_t block, bool* complete = nullptr) {
  std::vector<std::int16_t> out;
  FrameSelection sel(span, [&out](const PcmBlock& b) {
    const std::int16_t* s = b.samples;
    for (std::int64_t i = 0; i < b.frames; ++i) {
      // Both channels are fed alike and must come out alike, which lets one value stand for each
      // frame.
      EXPECT_EQ(s[2 * i], s[2 * i + 1]);
      out.push_back(s[2 * i]);
    }
  });
  // Each value is doubled into a left and a right sample, so frame n starts at index 2 * n.
  std::vector<std::int16_t> stereo;
  for (const std::int16_t v : frames) stereo.insert(stereo.end(), {v, v});
  for (std::size_t at = 0; at < frames.size(); at += block) {
    // The last block may be shorter. The block is counted in frames, while the pointer moves by
    // two samples a frame.
    const std::size_t n = std::min(block, frames.size() - at);
    sel.Feed(PcmBlock{stereo.data() + 2 * at, static_cast<std::int64_t>(n)});
  }
  sel.Finish();
  // The count that the selection keeps must agree with the frames that really reached the sink.
  EXPECT_EQ(sel.Passed(), static_cast<std::int64_t>(out.size()));
  if (complete != nullptr) *complete = sel.Complete();
  return out;
}

TEST(FrameSelection, SpansTrimsAndWaits) {
  // Counted from 0, the sounds are in frames 2, 4 and 7; the expected results below follow from
  // these positions.
  const std::vector<std::int16_t> in = {0, 0, 3, 0, 5, 0, 0, 7, 0, 0, 0};
  struct Case {
    const char* what;
    FrameSelection::Span span;
    std::vector<std::int16_t> out;
  };
  // The span's values are its first frame, its end, trimming and waiting. The end is not included:
  // {2, 8} gives frames 2 to 7. Trimming drops just the silence at the tail: {0, 6} loses frame 5
  // but keeps the silent frame 3 between two sounds. Waiting gives nothing for a silent span, yet
  // keeps the leading silence once a sound comes.
  const std::vector<Case> cases = {
      {"everything", {}, in},
      {"a span", {2, 8, false, false}, {3, 0, 5, 0, 0, 7}},
      {"a span past the end", {9, 20, false, false}, {0, 0}},
      {"a span starting past the end", {30, 40, false, false}, {}},
      {"an empty span", {4, 4, false, false}, {}},
      {"from a frame on", {5, std::nullopt, false, false}, {0, 0, 7, 0, 0, 0}},
      {"trimmed", {0, std::nullopt, true, false}, {0, 0, 3, 0, 5, 0, 0, 7}},
      {"a span trimmed", {0, 6, true, false}, {0, 0, 3, 0, 5}},
      {"a silent span trimmed", {8, 11, true, false}, {}},
      {"waiting for sound keeps the leading silence", {0, std::nullopt, false, true}, in},
      {"waiting in a silent span", {8, 11, false, true}, {}},
      {"waiting and trimmed", {1, std::nullopt, true, true}, {0, 3, 0, 5, 0, 0, 7}},
  };
  for (const Case& c : cases) {
    // Sizes from 1 to 12 for 11 frames put a block border at every position, and also feed the
    // whole input at once, in a block just filled and in one with room left.
    for (std::size_t block = 1; block <= in.size() + 1; ++block) {
      EXPECT_EQ(Select(c.span, in, block), c.out) << c.what << ", blocks of " << block;
    }
  }
}

TEST(FrameSelection, CompleteOnceTheSpanEndIsFed) {
  const std::vector<std::int16_t> in(10, 1);
  bool complete = false;
  // Ten frames arrive as 3 + 3 + 3 + 1. The end at 10 is reached with the last block, the end at
  // 11 is not, and a span without an end is never complete.
  Select({0, 10, false, false}, in, 3, &complete);
  EXPECT_TRUE(complete);
  Select({0, 11, false, false}, in, 3, &complete);
  EXPECT_FALSE(complete);
  Select({0, std::nullopt, false, false}, in, 3, &complete);
  EXPECT_FALSE(complete);
}

TEST(FrameSelection, LongSilenceIsPassedOnWhole) {
  // The 19999 silent frames stretch over blocks of 8192, 8192 and 3616 frames. With trimming and
  // waiting both on, none of them may be lost when the sound in the very last frame shows that
  // they belong to the output.
  std::vector<std::int16_t> in(20000, 0);
  in.back() = 9;
  const auto out = Select({0, std::nullopt, true, true}, in, 8192);
  EXPECT_EQ(out, in);
}

TEST(FrameSelection, ClippedSamplesAreCountedOnlyWherePassedOn) {
  // Frames 1 and 7 clip on both channels, frame 4 on the left only; frame 9
  // is exactly full scale, which is not clipping.
  std::vector<double> source(2 * 12, 0.5);
  // The index is twice the frame plus the channel: 2 and 3 are frame 1, 8 is the left of frame 4,
  // 14 and 15 are frame 7. That makes 5 clipped samples, counted by sample and not by frame.
  for (const std::size_t i : {2u, 3u, 8u, 14u, 15u}) source[i] = 1.5;
  source[18] = source[19] = 1.0;
  std::vector<std::int16_t> pcm(source.size());
  struct Case {
    FrameSelection::Span span;
    std::int64_t clipped;
  };
  // The span {2, 7} holds only frame 4, so 1; {4, 8} holds frames 4 and 7, so 1 + 2 = 3; {8, 12}
  // has just the full-scale frame, so 0; {1, 2} is frame 1 alone, so 2.
  for (const Case& c : std::vector<Case>{{{0, std::nullopt, false, false}, 5},
                                         {{2, 7, false, false}, 1},
                                         {{4, 8, true, false}, 3},
                                         {{8, 12, false, false}, 0},
                                         {{1, 2, false, true}, 2}}) {
    // A block can reach over the edges of the span. With all 12 frames in one block its own count
    // is 5, while {2, 7} must report 1, so that count cannot simply be passed on.
    for (std::int64_t block = 1; block <= 12; ++block) {
      std::int64_t clipped = 0;
      FrameSelection sel(c.span, [&clipped](const PcmBlock& b) { clipped += b.clipped; });
      for (std::int64_t at = 0; at < 12; at += block) {
        const std::int64_t n = std::min<std::int64_t>(block, 12 - at);
        // As the session hands a block out: its own count, and its source.
        const std::int64_t own = PcmConverter::ToPcm(source.data() + 2 * at, 2 * n, pcm.data() + 2 * at);
        sel.Feed(PcmBlock{pcm.data() + 2 * at, n, own, source.data() + 2 * at});
      }
      EXPECT_EQ(clipped, c.clipped) << c.span.first << ", blocks of " << block;
    }
  }
}

}  // namespace
}  // namespace orvello

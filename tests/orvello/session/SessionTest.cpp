// The session on the real engine: what a sink sees, how runs end, rendering ahead or not.
#include "orvello/session/Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvello/session/FanOutSink.h"

namespace orvello {
namespace {

// Compiles short pieces, renders them into a sink that logs each call as a line of text, and
// compares the logs, the samples and the returned result. RenderInto does both steps in a fresh
// session; tests that inspect the compiled piece or share it hold the session themselves.
// Comparing whole logs checks order as well as content: begin, then a percentage before each
// block, then end. Frame counts are written as multiples of the 8192-frame chunk below.
constexpr std::int64_t kChunk = 8192;

// Writes down every call; asks to stop after stopAfter blocks (0: never).
class RecordingSink : public SessionSink {
 public:
  // The log is held by reference, so the caller's vector must outlive the sink.
  explicit RecordingSink(std::vector<std::string>& log, int stopAfter = 0)
      : calls(log), stopAfter(stopAfter) {}

  void Begin(const SessionPlan& plan) override {
    calls.push_back("begin " + std::to_string(plan.totalMSec) + " " +
                    std::to_string(plan.finalFrames));
  }
  bool Block(const PcmBlock& block) override {
    calls.push_back("block " + std::to_string(block.frames));
    // Two interleaved samples per frame: a block of 8192 frames adds 16384 values.
    samples.insert(samples.end(), block.samples, block.samples + 2 * block.frames);
    clipped += block.clipped;
    ++blocks;
    // The block is stored before the answer is given, so the one that stops the run still counts.
    // With stopAfter 2 the first block gives 1 < 2 and goes on, the second gives 2 < 2 and stops,
    // which leaves two blocks delivered.
    return stopAfter == 0 || blocks < stopAfter;
  }
  void Progress(std::int64_t percent) override { calls.push_back(std::to_string(percent) + "%"); }
  void End(const SessionResult& r) override {
    calls.push_back("end " + std::to_string(static_cast<int>(r.outcome)) + " " +
                    std::to_string(r.frames));
  }

  std::vector<std::string>& calls;
  std::vector<std::int16_t> samples;
  std::int64_t clipped = 0;
  int stopAfter;
  int blocks = 0;
};

SessionResult RenderInto(SessionSink& sink, const std::string& text, SessionOptions options = {}) {
  Session session(options);
  session.Compile(text);
  return session.Render(sink);
}

TEST(Session, EmptyPieceCallsInOrder) {
  std::vector<std::string> calls;
  RecordingSink sink(calls);
  const SessionResult r = RenderInto(sink, "");
  EXPECT_EQ(r.outcome, SessionOutcome::Complete);
  EXPECT_EQ(r.frames, 17 * kChunk);
  std::vector<std::string> expected = {"begin 3000 " + std::to_string(17 * kChunk)};
  // Percentages are taken of the expected bytes, not of the final frames, and rounded down: 16
  // chunks are 524288 of 529376 bytes, so 99, where 16 of 17 chunks would give 94. There is no
  // 100, because progress is reported before its block.
  for (const char* p : {"0", "6", "12", "18", "24", "30", "37", "43", "49", "55", "61", "68", "74",
                        "80", "86", "92", "99"}) {
    expected.push_back(std::string(p) + "%");
    expected.push_back("block 8192");
  }
  expected.push_back("end 0 " + std::to_string(17 * kChunk));
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(sink.clipped, 0);
}

// A rest too long for 64-bit milliseconds makes a negative playing time: the
// piece is complete before its first chunk.
TEST(Session, NegativePlayingTimeDeliversNothing) {
  std::vector<std::string> calls;
  RecordingSink sink(calls);
  const SessionResult r = RenderInto(sink, "Cr%9223372036854775807t");
  EXPECT_EQ(r.outcome, SessionOutcome::Complete);
  ASSERT_EQ(calls.size(), 2u) << "no progress, no block";
  // Only the last word, the final frames, is compared; the playing time before it is left open.
  EXPECT_EQ(calls[0].substr(calls[0].rfind(' ')), " 0") << "no final frames planned: " << calls[0];
  EXPECT_EQ(calls[1], "end 0 0");
}

TEST(Session, CompileAloneGivesWarningsTimeAndTags) {
  Session session;
  session.Compile("#TITLE Dawn\nl1 c k");
  EXPECT_EQ(session.Compiled().title, "Dawn");
  EXPECT_EQ(session.Compiled().totalMSec, 5000);
  EXPECT_FALSE(session.Compiled().warnings.empty());
  EXPECT_EQ(session.Compiled().MusicTracks(), 1);
  // 5000 ms give (5000 x 176400 + 176400) / 1000 = 882176 bytes, about 26.9 chunks of 32768 bytes,
  // so 27 are planned, known without rendering.
  EXPECT_EQ(session.Plan().finalFrames, 27 * kChunk);
}

// Every way a run ends early, with what was delivered by then.
TEST(Session, RunsEndEarlyWithADistinctOutcome) {
  int polls = 0;
  struct Case {
    const char* name;
    SessionOptions options;
    int stopAfter;
    SessionOutcome outcome;
    // Negative where the exact count is not checked.
    std::int64_t frames;
  };
  SessionOptions capped;
  // One frame more than three chunks: the cap of 24577 frames is rounded down to 24576.
  capped.maxFrames = 3 * kChunk + 1;
  SessionOptions interrupted;
  // Captures the counter by reference, so copies of this function in the case table and the
  // options share it. It answers true from the 41st call on; how many frames are out by then
  // depends on how often the session asks, hence the -1 below.
  interrupted.interrupted = [&polls] { return ++polls > 40; };
  const Case cases[] = {
      {"capped", capped, 0, SessionOutcome::Capped, 3 * kChunk},
      {"stopped by the sink", {}, 2, SessionOutcome::Stopped, 2 * kChunk},
      {"interrupted", interrupted, 0, SessionOutcome::Interrupted, -1},
  };
  std::vector<std::string> fullCalls;
  RecordingSink full(fullCalls);
  RenderInto(full, "l1 cdefgab");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    RecordingSink sink(calls, c.stopAfter);
    const SessionResult r = RenderInto(sink, "l1 cdefgab", c.options);
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.frames >= 0) {
      EXPECT_EQ(r.frames, c.frames);
    }
    EXPECT_LT(r.frames, full.blocks * kChunk);
    EXPECT_EQ(static_cast<std::int64_t>(sink.samples.size()), 2 * r.frames);
    // Compares as many samples as the shortened run delivered, so the full run has to be at least
    // as long.
    EXPECT_TRUE(std::equal(sink.samples.begin(), sink.samples.end(), full.samples.begin()))
        << "what came is the start of the piece";
    EXPECT_EQ(calls.back(), "end " + std::to_string(static_cast<int>(c.outcome)) + " " +
                                std::to_string(r.frames));
  }
  EXPECT_GT(polls, 40);
}

// Rendering ahead on threads of its own gives the same blocks as rendering on
// the calling thread; several sinks each get every call.
TEST(Session, RenderingAheadEqualsRenderingInTurnAndFansOut) {
  const std::string text = "t180 @4 l8 o5 cegb>c<bge; @14 l4 o3 c g";
  std::vector<std::string> offlineCalls;
  RecordingSink offline(offlineCalls);
  RenderInto(offline, text);

  std::vector<std::string> pacedCalls;
  std::vector<std::string> secondCalls;
  RecordingSink paced(pacedCalls);
  RecordingSink second(secondCalls);
  FanOutSink both;
  both.Add(paced);
  both.Add(second);
  SessionOptions options;
  options.renderAhead = true;
  const SessionResult r = RenderInto(both, text, options);
  EXPECT_EQ(r.outcome, SessionOutcome::Complete);
  EXPECT_EQ(pacedCalls, offlineCalls);
  EXPECT_EQ(secondCalls, offlineCalls);
  EXPECT_EQ(paced.samples, offline.samples);
  EXPECT_EQ(second.samples, offline.samples);
}

TEST(Session, ClippedSamplesAreCounted) {
  // Eight full-volume square waves on one note add up far beyond full scale.
  std::string text;
  for (int i = 0; i < 8; ++i) text += "@4 v15 l1 o4 c;";
  std::vector<std::string> calls;
  RecordingSink sink(calls);
  RenderInto(sink, text);
  std::int64_t atFullScale = 0;
  for (std::int16_t s : sink.samples) atFullScale += (s == 32767 || s == -32768) ? 1 : 0;
  EXPECT_GT(sink.clipped, 0);
  // At most, not equal: a sample can reach 32767 without clipping, as an input of exactly 1.0
  // does, and then counts on the right side only.
  EXPECT_LE(sink.clipped, atFullScale) << "a clipped sample ends at full scale";
}

// What the compiler had to leave out comes with the piece.
TEST(Session, TheCompilersLogLinesComeWithThePiece) {
  Session session;
  // Three nested repeats of 9999 would make about 10^12 passes over seven notes, so expansion has
  // to stop early. One line reports it, although the repeats nest three deep.
  session.Compile("/:9999 /:9999 /:9999 cdefgab :/:/:/");
  const std::vector<std::string>& lines = session.Compiled().log;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("repeats not expanded further"), std::string::npos) << lines[0];
}

// Compiled once, rendered twice: the same blocks each time.
TEST(Session, APieceRendersAlikeFromAnySession) {
  Session first;
  first.Compile("#WAV13 1,00ff80\n@13-1 l8 cdefg; @14 o3 c2");
  std::vector<std::string> calls;
  RecordingSink one(calls);
  first.Render(one);
  Session second;
  // The second session never compiles; it takes over the piece the first has already rendered. A
  // run that altered the shared piece would show up as a difference below.
  second.Use(first.Shared());
  std::vector<std::string> again;
  RecordingSink two(again);
  second.Render(two);
  EXPECT_EQ(again, calls);
  EXPECT_EQ(two.samples, one.samples);
}

}  // namespace
}  // namespace orvello

// Loops in the program: passes of examples/loop.orv, its seams, the fade, and a loop through stems, spans and formats.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvello/mml/MML.h"
#include "support/Decoded.h"
#include "support/Files.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Decode;
using testsupport::ExitStatus;
using testsupport::Slurp;
using Samples = std::vector<std::int16_t>;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
const fs::path kLoop = fs::path(ORVELLO_SOURCE_DIR) / "examples" / "loop.orv";
constexpr std::int64_t kRate = 44100;

Samples Frames(const Samples& s, std::int64_t from, std::int64_t to) {
  return Samples(s.begin() + 2 * from, s.begin() + 2 * to);
}

// The largest step from one sample to the next of a channel, over frames
// from .. to, and at the frame `at` alone (from at - 1 to at).
std::int64_t LargestStep(const Samples& s, std::int64_t from, std::int64_t to) {
  std::int64_t step = 0;
  for (std::int64_t f = from + 1; f < to; ++f) {
    for (std::int64_t c = 0; c < 2; ++c) {
      step = std::max<std::int64_t>(step, std::abs(s[2 * f + c] - s[2 * (f - 1) + c]));
    }
  }
  return step;
}

double Rms(const Samples& s, std::int64_t from, std::int64_t to) {
  double e = 0;
  for (std::int64_t i = 2 * from; i < 2 * to; ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(2 * (to - from)));
}

// The loop of a WAV file as libsndfile reads its sampler chunk: the first
// frame and the one after the last; nothing without one.
std::optional<std::pair<std::int64_t, std::int64_t>> WavLoop(const fs::path& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  if (f == nullptr) return std::nullopt;
  SF_INSTRUMENT instrument{};
  const bool has = sf_command(f, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
                   instrument.loop_count == 1;
  sf_close(f);
  if (!has) return std::nullopt;
  return std::pair<std::int64_t, std::int64_t>{instrument.loops[0].start, instrument.loops[0].end};
}

class Loops : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("loops");
    const auto piece = orvello::MML().Compile(Slurp(kLoop));
    loop = piece->loop;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program on examples/loop.orv in dir with these arguments.
  int Run(const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' '" + kLoop.string() +
                            "' " + args + " >stdout.bin 2>stderr.txt";
    const int status = ExitStatus(std::system(cmd.c_str()));
    err = Slurp(dir / "stderr.txt");
    return status;
  }
  Samples Render(const std::string& args, const std::string& file) {
    EXPECT_EQ(Run(args + " -o " + file), 0) << args << err;
    return Decode(dir / file).samples;
  }
  // What a tool prints about a file in dir.
  std::string Tool(const std::string& command) {
    const std::string cmd = "cd '" + dir.string() + "' && " + command + " >tool.txt 2>&1";
    EXPECT_EQ(ExitStatus(std::system(cmd.c_str())), 0) << command << Slurp(dir / "tool.txt");
    return Slurp(dir / "tool.txt");
  }
  // The loop comments of a FLAC or Ogg file, as metaflac and vorbiscomment
  // read them ("" without them).
  std::string LoopComments(const std::string& file) {
    const std::string tags = Tool(fs::path(file).extension() == ".flac"
                                      ? "metaflac --export-tags-to=- " + file
                                      : "vorbiscomment -l " + file);
    std::string loop;
    for (std::size_t at = 0; at < tags.size();) {
      const std::size_t end = std::min(tags.find('\n', at), tags.size());
      const std::string line = tags.substr(at, end - at);
      if (line.rfind("LOOP", 0) == 0) loop += line + "\n";
      at = end + 1;
    }
    return loop;
  }
  static std::string Comments(std::int64_t start, std::int64_t frames) {
    return "LOOPSTART=" + std::to_string(start) + "\nLOOPLENGTH=" + std::to_string(frames) + "\n";
  }

  fs::path dir;
  std::string err;
  orvello::PieceLoop loop;
};

TEST_F(Loops, PassesRepeatAndTheSeamsAreNoSteeperThanThePass) {
  ASSERT_TRUE(loop.Loops());
  ASSERT_TRUE(loop.linedUp);
  const Samples one = Render("", "one.wav");
  const Samples three = Render("--loops 3", "three.wav");
  const std::int64_t p = loop.passFrames;
  ASSERT_GE(static_cast<std::int64_t>(three.size()) / 2, loop.EndFrame(3));
  EXPECT_EQ(Frames(one, 0, loop.EndFrame(1)), Frames(three, 0, loop.EndFrame(1)));
  EXPECT_EQ(Frames(three, loop.EndFrame(2), loop.EndFrame(3)),
            Frames(three, loop.EndFrame(1), loop.EndFrame(2)));
  // At each seam the step from the pass's last frame to the next pass's
  // first is no larger than the largest step inside the pass.
  const std::int64_t inside = LargestStep(three, loop.EndFrame(1), loop.EndFrame(2));
  EXPECT_GT(inside, 0);
  for (std::int64_t k = 1; k <= 2; ++k) {
    const std::int64_t seam = loop.EndFrame(k);
    EXPECT_LE(LargestStep(three, seam - 1, seam + 1), inside) << "seam " << k;
  }
  EXPECT_NE(err.find("Total time 25.4s (intro 3.2s, loop 6.4s x 3, tail 3s)"), std::string::npos)
      << err;
  EXPECT_EQ(p, 1536 * 18375 / 100) << "four bars at 150 beats a minute";
}

TEST_F(Loops, AFadeFallsSteadilyOverTheMusicGoingOnAndEndsInSilence) {
  const Samples faded = Render("--fade 4", "faded.wav");
  const std::string total = err;
  const Samples on = Render("--loops 4", "on.wav");
  const std::int64_t start = loop.EndFrame(1);
  const std::int64_t fade = 4 * kRate;
  ASSERT_GE(static_cast<std::int64_t>(on.size()) / 2, start + fade);
  EXPECT_EQ(Frames(faded, 0, start), Frames(on, 0, start));
  // In windows of 100 ms, the faded music's level against the same music
  // going on without the fade: from 1 down to 0 in a straight line.
  const std::int64_t window = kRate / 10;
  double last = 1.0;
  for (std::int64_t w = start; w + window <= start + fade; w += window) {
    const double level = Rms(on, w, w + window);
    if (level < 100) continue;  // too quiet to tell a gain
    const double gain = Rms(faded, w, w + window) / level;
    const double middle = 1.0 - (static_cast<double>(w - start) + window / 2.0) / fade;
    EXPECT_NEAR(gain, middle, 0.01) << "window at " << w;
    EXPECT_LT(gain, last) << "window at " << w;
    last = gain;
  }
  EXPECT_LT(last, 0.1);
  // Silence from the fade's end to the end of the file.
  const Samples after = Frames(faded, start + fade, static_cast<std::int64_t>(faded.size()) / 2);
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(after, Samples(after.size(), 0));
  EXPECT_NE(total.find("Total time 13.6s (intro 3.2s, loop 6.4s x 1, fade 4s)"), std::string::npos)
      << total;
}

TEST_F(Loops, StemsSpansAndFormatsTakeTheSameLoopedRender) {
  const std::string loops = "--loops 2 --fade 2";
  const Samples mix = Render(loops + " --stems", "mix.wav");
  // A stem is the track's --solo render, passes and fade included.
  EXPECT_EQ(Decode(dir / "mix.track2.wav").samples, Render(loops + " --solo 2", "solo.wav"));
  // A span is those frames of the full render.
  const Samples span = Render(loops + " --start 8 --end 12.5", "span.wav");
  EXPECT_EQ(span, Frames(mix, 8 * kRate, 12 * kRate + kRate / 2));
  // FLAC decodes to the WAV's samples; so does the WAV stream on standard
  // output.
  EXPECT_EQ(Render(loops, "mix.flac"), mix);
  ASSERT_EQ(Run(loops + " --stdout"), 0) << err;
  EXPECT_EQ(Decode(dir / "stdout.bin").samples, mix);
}

// Every format marks the last pass, so that a game engine repeats it: the
// WAV's sampler chunk as libsndfile reads it, the FLAC and Ogg comments as
// metaflac and vorbiscomment read them, the stems and a WAV stream alike,
// counted from the first frame of a span.
TEST_F(Loops, FilesMarkTheLastPassForGameEngines) {
  const std::int64_t last = loop.EndFrame(1);
  const std::int64_t p = loop.passFrames;
  ASSERT_EQ(Run("--loops 2 --fade 3 --stems -o two.wav"), 0) << err;
  EXPECT_EQ(WavLoop(dir / "two.wav"), std::make_pair(last, last + p));
  EXPECT_EQ(WavLoop(dir / "two.track4.wav"), std::make_pair(last, last + p));
  // Through a pipe: a stream, its sizes up front.
  Tool("('" + kProgram + "' '" + kLoop.string() + "' --loops 2 --fade 3 --stdout | cat >piped.wav)");
  EXPECT_EQ(WavLoop(dir / "piped.wav"), std::make_pair(last, last + p));
  EXPECT_EQ(Decode(dir / "piped.wav").samples, Decode(dir / "two.wav").samples);
  for (const char* file : {"two.flac", "two.ogg"}) {
    ASSERT_EQ(Run(std::string("--loops 2 --fade 3 -o ") + file), 0) << err;
    EXPECT_EQ(LoopComments(file), Comments(last, p)) << file;
  }
  // One pass: the first is marked. A span moves the marks by its start.
  ASSERT_EQ(Run("-o one.flac"), 0) << err;
  EXPECT_EQ(LoopComments("one.flac"), Comments(loop.startFrame, p));
  ASSERT_EQ(Run("--loops 2 --start 1 -o span.ogg"), 0) << err;
  EXPECT_EQ(LoopComments("span.ogg"), Comments(last - kRate, p));
  // A span that does not hold the whole pass marks nothing, and says so.
  ASSERT_EQ(Run("--loops 2 --end 12 -o cut.wav"), 0) << err;
  EXPECT_EQ(WavLoop(dir / "cut.wav"), std::nullopt);
  EXPECT_NE(err.find("no loop points: the span does not hold the whole last pass, 0:09.600 to "
                     "0:16.000"),
            std::string::npos)
      << err;
}

TEST_F(Loops, LoopsThatDoNotLineUpAreNotMarked) {
  testsupport::Put(dir / "apart.orv", "t120 l4 o5 c ! d e f g; o3 l4 c ! e g a");
  for (const char* file : {"apart.wav", "apart.flac"}) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' apart.orv --loops 2 -o " +
                            file + " 2>stderr.txt";
    ASSERT_EQ(ExitStatus(std::system(cmd.c_str())), 0);
    EXPECT_NE(Slurp(dir / "stderr.txt")
                  .find("this track's loop of 288 ticks does not fit a whole number of times into "
                        "track 1's of 384 ticks"),
              std::string::npos)
        << Slurp(dir / "stderr.txt");
  }
  EXPECT_EQ(WavLoop(dir / "apart.wav"), std::nullopt);
  EXPECT_EQ(LoopComments("apart.flac"), "");
}

// A trimmed file keeps its loop whole, though its end is silent; an Ogg
// header grown past one page by a long comment is paged anew around the
// loop comments and still decodes to the same samples.
TEST_F(Loops, TrimKeepsTheLoopAndALongHeaderIsPagedAnew) {
  testsupport::Put(dir / "quiet.orv", "t120 l16 o5 c ! c r4 r2");
  const std::string quiet = "cd '" + dir.string() + "' && '" + kProgram + "' quiet.orv ";
  ASSERT_EQ(ExitStatus(std::system((quiet + "--trim -o quiet.wav 2>stderr.txt").c_str())), 0);
  const auto marked = WavLoop(dir / "quiet.wav");
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(Decode(dir / "quiet.wav").Frames(), marked->second) << "trimmed to the loop's end";

  const std::string text = Slurp(kLoop);
  testsupport::Put(dir / "long.orv", "#COMMENT " + std::string(70000, 'x') + "\n" + text);
  const std::string run = "cd '" + dir.string() + "' && '" + kProgram + "' ";
  ASSERT_EQ(ExitStatus(std::system((run + "long.orv --loops 2 -o long.ogg 2>stderr.txt").c_str())), 0);
  ASSERT_EQ(Run("--loops 2 -o short.ogg"), 0) << err;
  EXPECT_EQ(LoopComments("long.ogg"), Comments(loop.EndFrame(1), loop.passFrames));
  EXPECT_EQ(Tool("oggdec --quiet --raw --output=long.raw long.ogg"), "");
  EXPECT_EQ(Tool("oggdec --quiet --raw --output=short.raw short.ogg"), "");
  EXPECT_EQ(Slurp(dir / "long.raw"), Slurp(dir / "short.raw"));
}

}  // namespace

// Every piece renders to the same samples on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "orvello/render.h"
#include "support/Files.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;

// The examples, the benchmark pieces and, where the build names their
// directory, the conformance pieces.
std::vector<fs::path> pieces() {
  std::vector<fs::path> dirs = {fs::path(ORVELLO_SOURCE_DIR) / "examples",
                                fs::path(ORVELLO_SOURCE_DIR) / "bench" / "pieces"};
  if (const std::string extra = ORVELLO_CONFORMANCE_PIECES; !extra.empty()) dirs.push_back(extra);
  std::vector<fs::path> found;
  for (const fs::path& d : dirs) {
    if (!fs::is_directory(d)) continue;
    for (const auto& entry : fs::directory_iterator(d)) {
      if (entry.path().extension() == ".orv") found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Pipes and sync chain tracks together, the FM noise LFO draws from the
// shared random source in track order, chords add several voices per frame,
// and unrelated tracks run side by side between them.
const char* const kTied =
    "#USING POLY 4\n"
    "#OPM@3{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 "
    "31 3 0 0 0 25 1 1 7 0 0 31 12 3 7 10 2 1 1 7 0 0 15 3 200 60 40 3 2 0 0}\n"
    "t140 @o1,1 @1 o3 l8 /:24 c g :/;\n"
    "@14 @mh3,180,50,40,4,2 o5 l8 /:24 e g :/;\n"
    "@i6,1 @6 o5 l8 /:24 e d :/;\n"
    "@3 @pl4 o4 l4 /:24 [ceg] [dfa] :/;\n"
    "@14-3 o4 l16 /:48 c e g e :/;\n"
    "@s1,2 @2 o2 l4 /:24 c :/;\n"
    "@r4,1 @1 o4 l8 /:24 c :/;\n"
    "@s2,2 @3 o4 l4 /:24 g :/;\n"
    "@4 o6 l32 /:96 c :/";

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The first two buffers of each piece (a swap, and state carried across
// it): every path, at a fraction of the sanitizers' time.
constexpr std::int64_t kFrames = 2 * 32 * 8192;
#else
constexpr std::int64_t kFrames = RenderMaxFrames;
#endif

// The samples with 2, 3 and 8 threads match those of 1.
TEST(Threads, EveryPieceRendersTheSameOnAnyNumberOfThreads) {
  std::vector<std::pair<std::string, std::string>> texts = {{"tied tracks", kTied}};
  for (const fs::path& p : pieces()) texts.emplace_back(p.string(), testsupport::Slurp(p));
  ASSERT_GT(texts.size(), 5u) << "the examples and bench pieces are missing";
  for (const auto& [name, text] : texts) {
    // Timbre and wave definitions outlast a render in the process: a first
    // compile settles them, so that the renders start alike.
    Render(text, 0);
    RenderOptions options;
    options.maxFrames = kFrames;
    options.threads = 1;
    const Rendering serial = Render(text, options);
    for (const std::int64_t threads : {2, 3, 8}) {
      options.threads = threads;
      const Rendering parallel = Render(text, options);
      ASSERT_EQ(parallel.samples.size(), serial.samples.size()) << name << ", " << threads;
      EXPECT_TRUE(parallel.samples == serial.samples) << name << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace orvello

// Pieces in one process, one after another and at once on threads: each
// sounds as a fresh process renders it, whatever was compiled or rendered
// before it or beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "orvello/render.h"
#include "support/Files.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderBytes = 44;

std::string timbre(int seed) {
  std::string t;
  for (int i = 0; i < 46; ++i) t += std::to_string((i * seed) % 15 + 1) + " ";
  return t;
}

// The same commands with and without definitions behind them: FM timbre 1
// and the gain, wave memories of all three kinds; the FM noise LFO, which
// draws from the render's random stream; timbre 0 redefined, which the first
// track's voice starts without.
const std::string kPlays =
    "t150 @14-1 l8 o5 cdeg; @13-1 l8 o4 gfec; @10-1 o3 c2 e2; @9-1 o4 c4 c4 c4;"
    "@14 @mh3,230,100,60,6,3 o4 c2 g2";
const std::vector<std::string> kPieces = {
    "#OPM@1{" + timbre(7) + "}\n#FMGAIN 90\n#WAV13 1,00ff40c0\n"
    "#WAV10 1,0123456789abcdeffedcba9876543210\n#WAV9 1,127,1,QUJDRA+/\n" + kPlays,
    kPlays,
    "#OPM@0{" + timbre(3) + "}\n#FMGAIN 40\nc @14 d e; @14 c d",
    "#OPM@1{" + timbre(11) + "}\n#WAV13 1,ff00\n" + kPlays,
};

// Interleaved samples of what the program writes, one fresh process a piece.
std::vector<std::vector<std::int16_t>> freshRenders() {
  const fs::path dir =
      fs::temp_directory_path() / ("orvello-independent-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::vector<std::int16_t>> out;
  for (std::size_t i = 0; i < kPieces.size(); ++i) {
    const fs::path piece = dir / ("p" + std::to_string(i) + ".orv");
    testsupport::Put(piece, kPieces[i]);
    const std::string command = "'" + std::string(ORVELLO_BINARY_DIR) + "/orvello2wav' -o '" +
                                (dir / "out.wav").string() + "' '" + piece.string() + "' 2>/dev/null";
    EXPECT_EQ(testsupport::ExitStatus(std::system(command.c_str())), 0) << command;
    const std::string file = testsupport::Slurp(dir / "out.wav");
    std::vector<std::int16_t> samples((file.size() - kHeaderBytes) / 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
      samples[k] = static_cast<std::int16_t>(testsupport::U16(file, kHeaderBytes + 2 * k));
    }
    out.push_back(std::move(samples));
  }
  fs::remove_all(dir);
  return out;
}

TEST(IndependentPieces, InTurnEachIsItsFreshRender) {
  const auto fresh = freshRenders();
  ASSERT_NE(fresh[0], fresh[1]) << "the definitions must be heard";
  // A, B, A, then the rest, and back: every order a piece can follow another in.
  for (const std::size_t i : {0, 1, 0, 2, 1, 3, 0, 3, 2}) {
    EXPECT_TRUE(Render(kPieces[i]).samples == fresh[i]) << "piece " << i;
  }
}

TEST(IndependentPieces, AtOnceOnThreadsEachIsItsFreshRender) {
  const auto fresh = freshRenders();
  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<std::int16_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // Half of them render their tracks on threads of their own as well.
    threads.emplace_back([&got, t] {
      RenderOptions options;
      options.threads = t % 2 == 0 ? 1 : 3;
      got[t] = Render(kPieces[t % kPieces.size()], options).samples;
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(got[t] == fresh[t % kPieces.size()]) << "thread " << t;
  }
}

// Compiled once, streamed by eight threads at once in reads of different
// sizes: each stream gives the fresh render.
TEST(IndependentPieces, OneCompiledPieceStreamedOnThreads) {
  const auto fresh = freshRenders();
  const CompiledPiece piece(kPieces[0]);
  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<std::int16_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&got, &piece, t] {
      RenderOptions options;
      options.threads = t % 2 == 0 ? 1 : 2;
      Stream stream(piece, options);
      const auto step = static_cast<std::int64_t>(1000 + 3000 * t);
      std::vector<std::int16_t> out(static_cast<std::size_t>(2 * step));
      while (const std::int64_t n = stream.Read(out.data(), step)) {
        got[t].insert(got[t].end(), out.begin(), out.begin() + 2 * n);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_TRUE(got[t] == fresh[0]) << "thread " << t;
}

}  // namespace
}  // namespace orvello

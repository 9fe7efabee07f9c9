// libFuzzer target: arbitrary bytes as an MML piece, compiled and rendered
// for its first second on virtual time, driven by the front end's polling
// loop as --fast drives it. A crash, a sanitizer report, a leak or a slow
// input is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvello/mlog/MLog.h"
#include "orvello/mml/MML.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/mtime/MTime.h"
#include "orvello/mtime/MVirtualTime.h"
#include "orvello/orvello/Orvello.h"

namespace {

// A buffer of 2 chunks (16384 frames, one slice) instead of the program's
// 32: the same steps, but the sequencer renders ahead 0.4 s per track
// instead of 6 s.
constexpr std::int64_t kMultiple = 2;
// Rendering costs time in proportion to the tracks: a text of a few hundred
// "@14c;" makes a legitimate piece that takes minutes under the sanitizers.
// Such pieces are compiled but not rendered (many tracks are the hostile-
// input test's subject).
constexpr std::size_t kMaxRenderedTracks = 16;
// Whole chunks that cover the first second.
constexpr std::int64_t kChunks = 6;
// The front end's polling periods.
constexpr std::int64_t kPollMs = 2;
constexpr std::int64_t kIdleMs = 64;
// Virtual time without a chunk after which the sequencer has stalled.
constexpr std::int64_t kStallMs = 10000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The engine's log lines (limits reached and the like) would flood the
  // fuzzer's output.
  orvello::MLog::SetFunc([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvello;
  const std::string text(reinterpret_cast<const char*>(data), size);

  MRandom::Reset();
  MVirtualTime clock;
  MTime time = clock.Facility();
  std::unique_ptr<Orvello> player = NewOrvello();
  player->mml->sequencer = NewMSequencerWithTime(kMultiple, time);

  std::int64_t chunks = 0;
  bool done = false;
  player->SetWaveRecorder([&](double* samples, std::int64_t index) {
    // Chunks leave in order, each inside its buffer.
    const std::int64_t expected = (chunks % kMultiple) * MSequencer::ChunkSamples;
    if (samples == nullptr || index != expected) __builtin_trap();
    volatile double touch = samples[index] + samples[index + MSequencer::ChunkSamples - 1];
    (void)touch;
    if (++chunks >= kChunks) {
      done = true;
      player->Stop();
    }
  });
  player->Play(text);
  if (player->mml->tracks.size() > kMaxRenderedTracks) return 0;

  std::int64_t quiet = 0;
  while (!done && quiet <= kStallMs) {
    const std::int64_t before = chunks;
    if (Orvello::OutputActive()) {
      player->SampleData();
      time.Sleep(kPollMs);
      quiet += kPollMs;
    } else {
      time.Sleep(kIdleMs);
      quiet += kIdleMs;
    }
    if (chunks != before) quiet = 0;
  }
  // Every piece delivers audio: an empty one lasts three seconds.
  if (!done) __builtin_trap();
  player->Stop();
  return 0;
}

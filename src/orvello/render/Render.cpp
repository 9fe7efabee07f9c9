#include "orvello/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "orvello/mml/MML.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/mtime/MTime.h"
#include "orvello/mtime/MVirtualTime.h"
#include "orvello/orvello/Orvello.h"

namespace orvello {

namespace {

constexpr std::int64_t kChunkSamples = MSequencer::ChunkSamples;
constexpr std::int64_t kChunkFrames = MSequencer::ChunkFrames;
constexpr std::int64_t kBytesPerSample = 2;
constexpr std::int64_t kChunkBytes = kChunkSamples * kBytesPerSample;
constexpr std::int64_t kBytesPerSecond = MUnits::kBytesPerSecond;
// The embedding header stands alone, so it states the rate again.
static_assert(Rendering::SampleRate == MUnits::kSampleRate);
constexpr std::int64_t kMsPerSecond = 1000;
// The front end's polling periods: while blocks are delivered, and idle.
constexpr std::int64_t kPollMs = 2;
constexpr std::int64_t kIdleMs = 64;
// Virtual time that may pass without a chunk before the sequencer is taken
// to have stopped for good (a healthy one delivers within a few steps).
constexpr std::int64_t kStallMs = 60 * kMsPerSecond;
constexpr double kScale = 32767.0;
constexpr double kMax = 32767.0;
constexpr double kMin = -32768.0;

static_assert(RenderMaxFrames % kChunkFrames == 0, "the limit is a whole number of chunks");

// As the program converts: truncate v x 32767 toward zero and clamp; NaN
// gives silence.
std::int16_t toPCM(double v) {
  const double scaled = v * kScale;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kMax) return static_cast<std::int16_t>(kMax);
  if (scaled <= kMin) return static_cast<std::int16_t>(kMin);
  return static_cast<std::int16_t>(std::trunc(scaled));
}

}  // namespace

std::int64_t ExpectedDataBytes(std::int64_t totalMSec) {
  // Exact in 128 bits: |totalMSec| x 176400 stays far below 2^127.
  const __int128 bytes =
      (static_cast<__int128>(totalMSec) * kBytesPerSecond + kBytesPerSecond) / kMsPerSecond;
  return MNumeric::Saturate(bytes);
}

Rendering Render(const std::string& text, std::int64_t maxFrames) {
  Rendering out;
  const std::int64_t maxChunks = maxFrames < 0 ? 0 : std::min(maxFrames, RenderMaxFrames) / kChunkFrames;

  // The --fast path of the program: the sequencer on virtual time, driven
  // from this thread by the same polling loop.
  // Run-time random draws (the FM noise LFO) restart where a fresh process
  // starts them, so that every render of a piece gives the same samples.
  MRandom::Reset();
  MVirtualTime clock;
  MTime time = clock.Facility();
  std::unique_ptr<Orvello> player = NewOrvello();
  player->mml->sequencer->SetTime(time);

  std::int64_t expectedBytes = 0;
  std::int64_t writtenBytes = 0;
  std::int64_t chunks = 0;
  bool done = false;
  player->SetWaveRecorder([&](double* samples, std::int64_t index) {
    if (done) return;
    if (writtenBytes > expectedBytes || chunks >= maxChunks) {
      out.truncated = writtenBytes <= expectedBytes;
      done = true;
      player->Stop();
      return;
    }
    const double* chunk = samples + index;
    for (std::int64_t i = 0; i < kChunkSamples; ++i) out.samples.push_back(toPCM(chunk[i]));
    writtenBytes += kChunkBytes;
    ++chunks;
  });

  player->Play(text);
  out.warnings = player->Warnings();
  out.totalMSec = player->TotalMSec();
  out.title = player->mml->MetaTitle();
  out.artist = player->mml->MetaArtist();
  out.comment = player->mml->MetaComment();
  out.coding = player->mml->MetaCoding();
  expectedBytes = ExpectedDataBytes(out.totalMSec);
  const std::int64_t wantChunks =
      std::min(expectedBytes < 0 ? 0 : expectedBytes / kChunkBytes + 1, maxChunks);
  out.samples.reserve(static_cast<std::size_t>(wantChunks * kChunkSamples));

  std::int64_t quiet = 0;
  while (!done) {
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
    if (quiet > kStallMs) {
      player->Stop();
      out.truncated = true;
      break;
    }
  }
  return out;
}

}  // namespace orvello

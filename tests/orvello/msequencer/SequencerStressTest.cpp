// The sequencer on the real, threaded timer facility: the processing chain
// runs on the timer thread while this thread polls, as the program runs.
// Written to be run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/SilentChannel.h"
#include "orvello/ichannel/MLanes.h"
#include "orvello/ichannel/IChannel.h"
#include "orvello/mevent/MEvent.h"
#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/mtime/MTime.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/orvello/Orvello.h"
#include "orvello/render.h"
#include "sound/SoundChannel.h"

namespace orvello {
namespace {

using Clock = std::chrono::steady_clock;

// The front end's polling periods.
constexpr std::int64_t kPollMs = 2;
constexpr std::int64_t kIdleMs = 64;
// A hang guard per run, not a timing figure.
constexpr auto kHangGuard = std::chrono::seconds(120);

void SleepMs(std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// As the program converts a sample to 16 bits.
std::int16_t ToPcm(double v) {
  const double scaled = v * 32767.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32768.0) return -32768;
  return static_cast<std::int16_t>(std::trunc(scaled));
}

// Records a piece as orvello2wav does, but on the real timer facility and
// into memory: chunks until the bytes exceed the playing time plus one
// second, then Stop.
std::vector<std::int16_t> RecordInRealTime(const std::string& piece, bool& finished) {
  MRandom::Reset();
  std::unique_ptr<Orvello> player = NewOrvello();
  std::vector<std::int16_t> samples;
  std::int64_t expectedBytes = 0;
  std::int64_t writtenBytes = 0;
  bool done = false;
  player->SetWaveRecorder([&](double* buffer, std::int64_t index) {
    if (writtenBytes > expectedBytes) {
      done = true;
      player->Stop();
      return;
    }
    for (std::int64_t i = 0; i < MSequencer::ChunkSamples; ++i) {
      samples.push_back(ToPcm(buffer[index + i]));
    }
    writtenBytes += MSequencer::ChunkSamples * 2;
  });
  player->Play(piece);
  expectedBytes = (player->TotalMSec() * 176400 + 176400) / 1000;
  const auto deadline = Clock::now() + kHangGuard;
  while (!done && Clock::now() < deadline) {
    if (Orvello::OutputActive()) {
      player->SampleData();
      SleepMs(kPollMs);
    } else {
      SleepMs(kIdleMs);
    }
  }
  finished = done;
  return samples;
}

// Short pieces of different voices, rendered one after another, each with a
// fresh player whose timer thread starts and stops with it.
TEST(SequencerStress, ShortPiecesInARowOnRealTimersMatchVirtualTime) {
  const std::vector<std::string> pieces = {
      "",
      "t150o5l8cdefgab>c;o3l4ccgg",
      "t200 @14 o4 l16 cdefgab>c<bagfedc",
      "#USING POLY 3\nt180 [ceg]4 [dfa]4 [egb]2",
      "t240 @o1,1 l8 cccc;@i10,1 @4 o3 l4 ee;@w20 @e1,0,20,60,10 l16 gggg",
      "t300 /:3 @2 c @6 d @8 e :/ {cde}4 @f1,20,30,40 @l10,20 c2",
  };
  constexpr int kRounds = 3;
  std::vector<std::vector<std::int16_t>> reference;
  for (const std::string& piece : pieces) reference.push_back(Render(piece).samples);
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      bool finished = false;
      const std::vector<std::int16_t> got = RecordInRealTime(pieces[i], finished);
      ASSERT_TRUE(finished) << "piece " << i << " round " << round << " never ended";
      ASSERT_FALSE(got.empty());
      // The same chunks, complete and in order, as virtual time renders them.
      ASSERT_EQ(got.size(), reference[i].size()) << "piece " << i << " round " << round;
      EXPECT_TRUE(got == reference[i]) << "piece " << i << " round " << round;
    }
  }
  EXPECT_FALSE(sound::SoundChannel::outputActive.load());
}

// A voice that adds, into one side of the stereo buffer, a ramp that numbers
// the frames it has rendered so far: frame k of its output holds k / 2^24.
// It may sleep in every render call, as a voice far too heavy for real time.
class RampChannel : public SilentChannel {
 public:
  static constexpr double kScale = 16777216.0;

  RampChannel(int side, std::int64_t sleepMs) : side(side), sleepMs(sleepMs) {}

  void Samples(MLanes& out, std::int64_t end, std::int64_t start,
               std::int64_t count) override {
    double* samples = out.Lane(0);
    const std::int64_t stop = std::min(start + count, end);
    for (std::int64_t f = start; f < stop; ++f) {
      samples[2 * (f - out.Origin()) + side] += static_cast<double>(rendered++) / kScale;
    }
    if (sleepMs > 0) SleepMs(sleepMs);
  }
  std::int64_t VoiceCount() override { return 1; }

 private:
  int side;
  std::int64_t sleepMs;
  std::int64_t rendered = 0;
};

// Whether the processing chain has stopped by itself (after Stop it runs
// on until the back buffer is complete).
bool ChainIdle(MSequencer& seq) {
  std::lock_guard<std::recursive_mutex> guard(seq.mutex);
  return seq.step == MSequencer::Step::Ready || seq.step == MSequencer::Step::Idle;
}

// A track whose only event lies far ahead, so that it renders for ever.
std::unique_ptr<MTrack> EndlessTrack(std::unique_ptr<IChannel> channel) {
  auto track = NewMTrackWithChannel(std::move(channel));
  MEvent far;
  far.SetDelta(std::int64_t{1} << 40);
  track->events.push_back(far);
  return track;
}

// Slow voices: every render call sleeps, and the processing chain renders
// about two slices per 6 ms call, while the polling thread takes about one
// chunk between two calls. With one slice per track and buffer, a buffer
// takes three times as many calls to render as to hand out, so the
// sequencer underruns on every buffer and keeps dropping into buffering.
// Each side of the output must still be one unbroken ramp: no chunk lost,
// repeated or out of order.
TEST(SequencerStress, SlowTracksForceBufferingAndLoseNothing) {
  constexpr std::int64_t kMultiple = 4;  // 4 chunks: one slice of 32768 frames
  constexpr int kSlowTracks = 24;
  constexpr std::int64_t kSliceSleepMs = 4;
  constexpr std::int64_t kChunksWanted = 6 * kMultiple;

  // On the sequencer's thread, and on a pool whose tracks also render ahead
  // of the buffer being handed out.
  for (const std::int64_t threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Declared before the sequencer, so that its timer thread is gone before
    // any of them on every way out.
    std::vector<std::unique_ptr<MTrack>> tracks;
    std::atomic<int> bufferingNotes{0};
    std::vector<std::vector<double>> chunks;
    auto seq = NewMSequencerWithTime(kMultiple, NewRealMTime());
    tracks.push_back(EndlessTrack(std::make_unique<RampChannel>(0, 0)));  // conductor: not rendered
    tracks.push_back(EndlessTrack(std::make_unique<RampChannel>(0, 0)));
    for (int i = 0; i < kSlowTracks; ++i) {
      tracks.push_back(EndlessTrack(std::make_unique<RampChannel>(1, kSliceSleepMs)));
    }
    for (auto& t : tracks) seq->Connect(t.get());
    seq->SetThreads(threads);

    seq->AddEventListener("buffering", [&](const MMLEvent&) { bufferingNotes.fetch_add(1); });
    seq->SetWaveRecorder([&](double* buffer, std::int64_t index) {
      chunks.emplace_back(buffer + index, buffer + index + MSequencer::ChunkSamples);
      if (static_cast<std::int64_t>(chunks.size()) == kChunksWanted) seq->Stop();
    });

    seq->Play();
    const auto deadline = Clock::now() + kHangGuard;
    while (static_cast<std::int64_t>(chunks.size()) < kChunksWanted && Clock::now() < deadline) {
      if (sound::SoundChannel::outputActive.load()) {
        seq->SampleData();
        SleepMs(kPollMs);
      } else {
        SleepMs(kIdleMs);
      }
    }
    seq->Stop();
    // Tearing down while the chain runs is the next test's concern.
    while (!ChainIdle(*seq) && Clock::now() < deadline) SleepMs(kPollMs);
    ASSERT_EQ(static_cast<std::int64_t>(chunks.size()), kChunksWanted) << "output stalled";

    // The first fill sends one note per music track; an underrun sends more
    // (on one thread: the pool may keep up).
    if (threads == 1) {
      EXPECT_GT(bufferingNotes.load(), kSlowTracks + 1) << "the slow tracks never forced buffering";
    }
    std::int64_t frame = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      for (std::int64_t f = 0; f < MSequencer::ChunkFrames; ++f, ++frame) {
        const double want = static_cast<double>(frame) / RampChannel::kScale;
        ASSERT_EQ(chunks[c][static_cast<std::size_t>(2 * f)], want) << "chunk " << c << " frame " << f;
        ASSERT_EQ(chunks[c][static_cast<std::size_t>(2 * f + 1)], kSlowTracks * want)
            << "chunk " << c << " frame " << f;
      }
    }
  }
}

// The program ends (and a player goes) right after the last chunk, while
// the chain may still be rendering the next buffer on the timer thread.
// Destroying the sequencer then must wait for that call and start nothing
// new, both when it drops the last copy of its facility (which stops the
// timer thread) and when the facility is shared and runs on. Run in a child
// process, as a failure aborts.
TEST(SequencerStress, DestroyedWhileTheChainRendersEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With a pool, its tasks too.
  for (const auto& [shared, threads] : {std::pair{false, 1}, {true, 1}, {false, 4}, {true, 4}}) {
    SCOPED_TRACE(std::string(shared ? "shared facility, " : "own facility, ") +
                 std::to_string(threads) + " threads");
    EXPECT_EXIT(
        {
          std::optional<MTime> other;
          if (shared) other = NewRealMTime();
          std::vector<std::unique_ptr<MTrack>> tracks;
          auto seq = NewMSequencerWithTime(4, shared ? *other : NewRealMTime());
          tracks.push_back(EndlessTrack(std::make_unique<RampChannel>(0, 0)));
          for (int i = 0; i < 8; ++i) {
            tracks.push_back(EndlessTrack(std::make_unique<RampChannel>(0, 4)));
          }
          for (auto& t : tracks) seq->Connect(t.get());
          seq->SetThreads(threads);
          seq->Play();
          // Stopped output: the chain still renders the back buffer.
          seq->Stop();
          const auto deadline = Clock::now() + kHangGuard;
          for (;;) {
            {
              std::lock_guard<std::recursive_mutex> guard(seq->mutex);
              if (seq->step == MSequencer::Step::Tracks || Clock::now() > deadline) break;
            }
            SleepMs(1);
          }
          // The chain holds the lock for a whole call: let the next call
          // begin, and destroy the sequencer inside it, most likely.
          SleepMs(2 * MSequencer::ProcessDelayMs);
          seq.reset();
          // A shared timer thread goes on: a call that was under way, or
          // one still queued, must not reach the freed sequencer.
          if (shared) SleepMs(4 * MSequencer::ProcessBudgetMs);
          other.reset();
          std::exit(Clock::now() > deadline ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace orvello

// Tests of the sequencer: buffers, chunks, states and notifications.
#include "support/SilentChannel.h"
#include "orvello/msequencer/MSequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "orvello/ichannel/IChannel.h"
#include "orvello/mevent/MEvent.h"
#include "orvello/mtime/MVirtualTime.h"
#include "orvello/mtrack/MTrack.h"
#include "sound/SoundChannel.h"

namespace orvello {
namespace {

struct RenderCall {
  int track;
  std::int64_t start;
  std::int64_t count;
};

// A voice that renders nothing but notes every render call, and can make
// each call cost virtual time, as a heavy voice would.
class LoggingChannel : public SilentChannel {
 public:
  LoggingChannel(int id, std::vector<RenderCall>* log, MVirtualTime* clock, std::int64_t costMs)
      : id(id), log(log), clock(clock), costMs(costMs) {}

  void Samples(MLanes&, std::int64_t, std::int64_t start, std::int64_t count) override {
    log->push_back({id, start, count});
    if (costMs > 0) clock->Spend(costMs);
  }

 private:
  int id;
  std::vector<RenderCall>* log;
  MVirtualTime* clock;
  std::int64_t costMs;
};

struct Chunk {
  const double* buffer;
  std::int64_t index;
};

// A sequencer on virtual time with a conductor and `music` tracks, each of
// which keeps rendering (its only event lies far ahead).
class SequencerFixture : public ::testing::Test {
 protected:
  void Build(int music, std::int64_t costMs = 0, std::int64_t multiple = 32) {
    seq = NewMSequencerWithTime(multiple, clock.Facility());
    for (int i = 0; i <= music; ++i) {
      auto track = NewMTrackWithChannel(std::make_unique<LoggingChannel>(i, &renders, &clock, costMs));
      MEvent far;
      far.SetDelta(std::int64_t{1} << 40);
      track->events.push_back(far);
      seq->Connect(track.get());
      tracks.push_back(std::move(track));
    }
    seq->AddEventListener("buffering",
                          [this](const MMLEvent& e) { progress.push_back(e.Progress); });
    seq->SetWaveRecorder([this](double* b, std::int64_t index) { chunks.push_back({b, index}); });
  }

  // Starts playback and runs the processing chain until output starts.
  void StartAndFill() {
    seq->Play();
    for (int i = 0; i < 1000 && seq->status != MSequencer::State::Playing; ++i) clock.Advance(1);
    ASSERT_EQ(seq->status, MSequencer::State::Playing);
  }

  // The front end's polling loop, for ms of virtual time.
  void Poll(std::int64_t ms) {
    const std::int64_t until = clock.Now() + ms;
    while (clock.Now() < until) {
      if (sound::SoundChannel::outputActive.load()) {
        seq->SampleData();
        clock.Advance(2);
      } else {
        clock.Advance(64);
      }
    }
  }

  const double* Buf(int side) const { return seq->buffer[static_cast<std::size_t>(side)].data(); }

  MVirtualTime clock;
  std::vector<RenderCall> renders;
  std::vector<std::int64_t> progress;
  std::vector<Chunk> chunks;
  std::vector<std::unique_ptr<MTrack>> tracks;
  std::unique_ptr<MSequencer> seq;
};

TEST_F(SequencerFixture, StartsStoppedAndPlayBeginsBufferingWithoutOutput) {
  Build(1);
  EXPECT_EQ(seq->status, MSequencer::State::Stopped);
  EXPECT_EQ(seq->step, MSequencer::Step::Idle);
  seq->Play();
  EXPECT_EQ(seq->status, MSequencer::State::Buffering);
  EXPECT_EQ(seq->step, MSequencer::Step::Clear);
  EXPECT_FALSE(sound::SoundChannel::outputActive.load());
  clock.Advance(1);
  EXPECT_EQ(seq->step, MSequencer::Step::Clear) << "the first processing call comes 2 ms later";
  clock.Advance(1);
  EXPECT_EQ(seq->step, MSequencer::Step::Tracks);
  EXPECT_TRUE(renders.empty()) << "the clear step renders no music track";
}

TEST_F(SequencerFixture, BufferingProgressFollowsTrackCount) {
  const std::vector<std::pair<int, std::vector<std::int64_t>>> cases = {
      {3, {60, 80, 100}},  // four tracks: (100t + 200) / 5
      {1, {100}},          // two tracks
  };
  for (const auto& [music, expected] : cases) {
    progress.clear();
    tracks.clear();
    Build(music);
    StartAndFill();
    EXPECT_EQ(progress, expected) << music << " music tracks";
    EXPECT_TRUE(sound::SoundChannel::outputActive.load());
    EXPECT_EQ(seq->playSide, 0) << "output starts on buffer 0";
    seq->Stop();
  }
}

TEST_F(SequencerFixture, TracksRenderOneAfterAnotherInSlicesWithinTheBudget) {
  // Each slice costs 3 ms, so a call with its 6 ms budget renders two.
  Build(2, 3);
  seq->Play();
  clock.Advance(2);  // clear and conductor pass
  ASSERT_EQ(seq->step, MSequencer::Step::Tracks);
  std::vector<std::size_t> perCall;
  while (seq->step == MSequencer::Step::Tracks) {
    const std::size_t before = renders.size();
    clock.Advance(2);
    perCall.push_back(renders.size() - before);
  }
  // 2 tracks x 8 slices of 32768 frames: 8 calls of 2 slices, then a call
  // that only finds every track done.
  EXPECT_EQ(perCall, (std::vector<std::size_t>{2, 2, 2, 2, 2, 2, 2, 2, 0}));
  ASSERT_EQ(renders.size(), 16u);
  for (std::size_t i = 0; i < renders.size(); ++i) {
    EXPECT_EQ(renders[i].track, i < 8 ? 1 : 2) << i;
    EXPECT_EQ(renders[i].start, static_cast<std::int64_t>(i % 8) * 32768) << i;
    EXPECT_EQ(renders[i].count, 32768) << i;
  }
  EXPECT_EQ(progress, (std::vector<std::int64_t>{75, 100}));
}

TEST_F(SequencerFixture, SmallBufferRendersEachTrackInOneSlice) {
  Build(2, 0, 2);
  StartAndFill();
  ASSERT_EQ(renders.size(), 2u);
  EXPECT_EQ(renders[0].count, 2 * 8192);
  EXPECT_EQ(renders[1].track, 2);
}

TEST_F(SequencerFixture, ChunksLeaveInOrderAndTheBuffersSwapWhenReady) {
  Build(1);
  StartAndFill();
  Poll(32 * 2);
  ASSERT_EQ(chunks.size(), 32u);
  EXPECT_EQ(chunks[0].buffer, Buf(0));
  EXPECT_EQ(chunks[0].index, 0);
  EXPECT_EQ(chunks[31].buffer, Buf(0));
  EXPECT_EQ(chunks[31].index, 507904);
  Poll(2);
  ASSERT_EQ(chunks.size(), 33u);
  EXPECT_EQ(chunks[32].buffer, Buf(1));
  EXPECT_EQ(chunks[32].index, 0);
}

TEST_F(SequencerFixture, LateBackBufferBuffersAndResumesOnTheNextBuffer) {
  Build(1);
  StartAndFill();
  // Take the whole front buffer at once, before the back buffer is rendered.
  for (int i = 0; i < 32; ++i) seq->SampleData();
  seq->SampleData();
  EXPECT_EQ(chunks.size(), 32u) << "a late back buffer hands out nothing";
  clock.Advance(0);
  EXPECT_EQ(seq->status, MSequencer::State::Buffering);
  EXPECT_FALSE(sound::SoundChannel::outputActive.load());
  progress.clear();
  Poll(100);
  EXPECT_EQ(progress, (std::vector<std::int64_t>{100}));
  ASSERT_GT(chunks.size(), 32u);
  EXPECT_EQ(chunks[32].buffer, Buf(1));
  EXPECT_EQ(chunks[32].index, 0);
}

// The buffering request runs late (a slow timer thread, a stalled main
// thread): by then the processing chain has finished the back buffer while
// still playing, and has stopped at the ready step.
TEST_F(SequencerFixture, BufferingRequestAfterTheBackBufferIsReadyDoesNotHang) {
  Build(1);
  StartAndFill();
  for (int i = 0; i < 32; ++i) seq->SampleData();
  clock.SetLag(0, 10);
  seq->SampleData();
  clock.Advance(10);
  Poll(1000);
  ASSERT_GT(chunks.size(), 32u) << "output never resumed";
  EXPECT_EQ(chunks[32].buffer, Buf(1));
  EXPECT_EQ(chunks[32].index, 0);
  EXPECT_EQ(chunks.size(), 32u + 1000 / 2) << "every poll after resuming hands out a chunk";
}

// A buffering request that arrives after a normal swap has already
// answered the underrun must not throw away the rest of the new front buffer.
TEST_F(SequencerFixture, StaleBufferingRequestKeepsTheFrontBuffer) {
  Build(1);
  StartAndFill();
  for (int i = 0; i < 32; ++i) seq->SampleData();
  clock.SetLag(0, 10);
  seq->SampleData();  // late: asks for buffering, which runs 10 ms later
  Poll(64);
  ASSERT_GE(chunks.size(), 33u + 20);
  for (std::size_t i = 32; i < chunks.size() && i < 64; ++i) {
    EXPECT_EQ(chunks[i].buffer, Buf(1)) << i;
    EXPECT_EQ(chunks[i].index, static_cast<std::int64_t>(i - 32) * 16384) << i;
  }
}

TEST_F(SequencerFixture, ConductorEndMarksTheLastBufferWhichIsFollowedByOneEmptyCall) {
  Build(1);
  tracks[0]->events[0].SetDelta(0);
  tracks[0]->events[0].SetEOT();
  StartAndFill();
  EXPECT_TRUE(tracks[0]->IsEnd());
  Poll(64);
  ASSERT_EQ(chunks.size(), 32u);
  Poll(2);  // swap: the front buffer came from a pass that found the end
  EXPECT_EQ(seq->status, MSequencer::State::Last);
  EXPECT_EQ(chunks.size(), 33u);
  Poll(62);
  EXPECT_EQ(chunks.size(), 64u);
  Poll(2);
  EXPECT_EQ(chunks.size(), 64u) << "the swap in the last state hands out nothing";
  Poll(2);
  EXPECT_EQ(chunks.size(), 65u);
}

TEST_F(SequencerFixture, PauseKeepsThePlayedTimeAndPlayResumes) {
  Build(1);
  tracks[0]->totalMSec = 100000;
  StartAndFill();
  EXPECT_EQ(seq->NowMSec(), 0);
  clock.Advance(40);
  EXPECT_EQ(seq->NowMSec(), 40);
  seq->Pause();
  EXPECT_TRUE(seq->IsPaused());
  EXPECT_FALSE(sound::SoundChannel::outputActive.load());
  clock.Advance(500);
  EXPECT_EQ(seq->NowMSec(), 40);
  seq->Play();
  EXPECT_EQ(seq->status, MSequencer::State::Playing);
  EXPECT_TRUE(sound::SoundChannel::outputActive.load());
  clock.Advance(10);
  EXPECT_EQ(seq->NowMSec(), 50);
  tracks[0]->totalMSec = 45;
  EXPECT_EQ(seq->NowMSec(), 45) << "never beyond the total time";
  seq->Stop();
  EXPECT_EQ(seq->status, MSequencer::State::Stopped);
  EXPECT_EQ(seq->NowMSec(), 0);
}

TEST_F(SequencerFixture, RecordFunctionMayStopTheSequencerFromInside) {
  Build(1);
  seq->SetWaveRecorder([this](double* b, std::int64_t index) {
    chunks.push_back({b, index});
    seq->Stop();
  });
  StartAndFill();
  Poll(20);
  EXPECT_EQ(chunks.size(), 1u);
  EXPECT_EQ(seq->status, MSequencer::State::Stopped);
  EXPECT_FALSE(sound::SoundChannel::outputActive.load());
}

TEST_F(SequencerFixture, ConnectGivesTheSignalIntervalAndDisconnectAllEmpties) {
  Build(2);
  for (auto& t : tracks) EXPECT_EQ(t->SignalInterval, 96);
  seq->DisconnectAll();
  EXPECT_TRUE(seq->trackArr.empty());
  EXPECT_EQ(seq->status, MSequencer::State::Stopped);
  EXPECT_EQ(seq->TotalMSec(), 0);
}

TEST_F(SequencerFixture, ConductorSignalsReachTheHandlerWhenTheirListIsReused) {
  Build(1);
  std::vector<std::uint64_t> ticks;
  seq->OnSignal = [&ticks](std::uint64_t tick, std::int64_t) { ticks.push_back(tick); };
  StartAndFill();
  EXPECT_TRUE(ticks.empty()) << "a list delivers only when it is used again";
  Poll(3 * 64 + 10);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0], 0u);
  EXPECT_EQ(ticks[1], 96u);
  EXPECT_EQ(seq->globalTick, ticks.back());
}

}  // namespace
}  // namespace orvello

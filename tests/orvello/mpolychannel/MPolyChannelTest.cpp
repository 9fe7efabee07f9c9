// Tests of the polyphonic channel.
#include "orvello/mpolychannel/MPolyChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/Voices.h"

namespace orvello {
namespace {

constexpr std::int64_t kFrames = 8192;

class MPolyChannelTest : public ::testing::Test {
 protected:
  // Two values per frame. The buffer has to start at zero because rendering adds to what it holds.
  void SetUp() override { stereo.assign(2 * kFrames, 0.0); }

  std::unique_ptr<MPolyChannel> NewMPolyChannel(std::int64_t n) {
    // The qualification is needed: inside the fixture the plain name finds this method, which
    // hides the namespace function.
    return orvello::NewMPolyChannel(voices.context, n);
  }
  std::unique_ptr<MChannel> NewMChannel() { return orvello::NewMChannel(voices.context); }
  double* work() { return voices.work.data(); }

  // The note of each voice in order, -1 where a voice is silent.
  static std::vector<std::int64_t> notes(const MPolyChannel& poly) {
    std::vector<std::int64_t> out;
    for (const auto& v : poly.voices) out.push_back(v->IsPlaying() ? v->NoteNo() : -1);
    return out;
  }

  // Owns the context and work buffer that the channels use. Channels are locals of each test, so
  // they are destroyed before it.
  testsupport::Voices voices{kFrames};
  std::vector<double> stereo;
};

TEST_F(MPolyChannelTest, NewChannelState) {
  auto poly = NewMPolyChannel(4);
  EXPECT_EQ(poly->voiceLen, 4);
  EXPECT_EQ(poly->voiceLimit, 4);
  EXPECT_EQ(poly->form, 5);
  EXPECT_EQ(poly->voiceId, 0);
  EXPECT_EQ(poly->lastVoice, nullptr);
  EXPECT_EQ(poly->VoiceCount(), 0);
}

// Age follows the serial that each note-on hands out. The first four notes get 0 to 3, so the
// fifth takes the voice with serial 0 and gives it serial 4, which leaves serial 1, the voice of
// 62, as the next oldest.
TEST_F(MPolyChannelTest, FifthNoteStealsTheOldest) {
  auto poly = NewMPolyChannel(4);
  for (std::int64_t n : {60, 62, 64, 65}) poly->NoteOn(n, 100);
  EXPECT_EQ(notes(*poly), (std::vector<std::int64_t>{60, 62, 64, 65}));
  EXPECT_EQ(poly->VoiceCount(), 4);
  poly->NoteOn(67, 100);
  EXPECT_EQ(notes(*poly), (std::vector<std::int64_t>{67, 62, 64, 65}));
  EXPECT_EQ(poly->voices[0]->Id(), 4);
  EXPECT_EQ(poly->lastVoice, poly->voices[0].get());
  poly->NoteOn(69, 100);  // next oldest: the voice of 62
  EXPECT_EQ(notes(*poly), (std::vector<std::int64_t>{67, 69, 64, 65}));
}

// The playing voices are counted before the new note starts, so a limit of 2 can leave three
// sounding. From there a steal replaces one voice and the count stays at three.
TEST_F(MPolyChannelTest, LimitIsAnAtMostTest) {
  auto poly = NewMPolyChannel(4);
  poly->SetVoiceLimit(2);
  poly->NoteOn(60, 100);
  poly->NoteOn(62, 100);
  poly->NoteOn(64, 100);  // 2 playing <= 2: still a free voice
  EXPECT_EQ(notes(*poly), (std::vector<std::int64_t>{60, 62, 64, -1}));
  poly->NoteOn(65, 100);  // 3 playing > 2: steals the oldest
  EXPECT_EQ(notes(*poly), (std::vector<std::int64_t>{65, 62, 64, -1}));
}

TEST_F(MPolyChannelTest, VoiceLimitIsClamped) {
  auto poly = NewMPolyChannel(3);
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 1}, {-7, 1}, {2, 2}, {3, 3}, {9, 3}};
  for (auto [n, expected] : cases) {
    poly->SetVoiceLimit(n);
    EXPECT_EQ(poly->voiceLimit, expected) << n;
  }
}

// A voice in its release still counts as playing, so a new note goes to an idle voice first and
// the release can ring on.
TEST_F(MPolyChannelTest, ReleasingVoiceIsNotFree) {
  auto poly = NewMPolyChannel(2);
  poly->NoteOn(60, 100);
  poly->NoteOff(60);
  ASSERT_TRUE(poly->voices[0]->envelope1.IsReleasing());
  poly->NoteOn(62, 100);
  EXPECT_EQ(poly->voices[0]->NoteNo(), 60);
  EXPECT_EQ(poly->voices[1]->NoteNo(), 62);
  // Both busy and none free: the oldest, still releasing, is taken.
  poly->NoteOn(64, 100);
  EXPECT_EQ(poly->voices[0]->NoteNo(), 64);
}

TEST_F(MPolyChannelTest, NoteOffReleasesEveryHolder) {
  auto poly = NewMPolyChannel(3);
  poly->NoteOn(60, 100);
  // A repeated note takes a second voice instead of restarting the first, which is why one
  // note-off must reach both.
  poly->NoteOn(60, 100);
  poly->NoteOn(64, 100);
  poly->NoteOff(60);
  EXPECT_TRUE(poly->voices[0]->envelope1.IsReleasing());
  EXPECT_TRUE(poly->voices[1]->envelope1.IsReleasing());
  EXPECT_FALSE(poly->voices[2]->envelope1.IsReleasing());
}

TEST_F(MPolyChannelTest, PitchChangeGoesToTheLatestVoiceWhilePlaying) {
  auto poly = NewMPolyChannel(2);
  poly->SetNoteNo(50);  // no voice yet: nothing
  EXPECT_EQ(poly->voices[0]->NoteNo(), 0);
  poly->NoteOn(60, 100);
  poly->NoteOn(64, 100);
  poly->SetNoteNo(65);
  EXPECT_EQ(poly->voices[0]->NoteNo(), 60);
  EXPECT_EQ(poly->voices[1]->NoteNo(), 65);
  // The channel still remembers this voice as its latest, but it no longer plays. The next pitch
  // change is therefore dropped and not redirected to voice 0.
  poly->voices[1]->SetSoundOff();
  poly->SetNoteNo(67);  // the latest voice has finished
  EXPECT_EQ(poly->voices[1]->NoteNo(), 65);
  EXPECT_EQ(poly->voices[0]->NoteNo(), 60);
}

TEST_F(MPolyChannelTest, FormAndVolumeModeReachAVoiceAtNoteOn) {
  auto poly = NewMPolyChannel(3);
  poly->NoteOn(60, 100);
  EXPECT_EQ(poly->voices[0]->oscSet1->Form(), 5);
  poly->SetForm(0, 2);
  poly->SetVolMode(1);
  // 3 is the form a voice has before its first note-on; the channel's own starting form is 5.
  EXPECT_EQ(poly->voices[1]->oscSet1->Form(), 3);  // not before its note-on
  poly->NoteOn(62, 100);
  EXPECT_EQ(poly->voices[1]->oscSet1->Form(), 0);
  EXPECT_EQ(poly->voices[1]->volMode, 1);
  EXPECT_EQ(poly->voices[1]->velocity, MChannel::Level(1, 100));
  poly->SetVolMode(3);  // stored, never passed on
  poly->NoteOn(64, 100);
  EXPECT_EQ(poly->volMode, 3);
  // Voice 2 keeps its initial mode 0, and voice 1 keeps the 1 it got at its own note-on.
  EXPECT_EQ(poly->voices[2]->volMode, 0);
  EXPECT_EQ(poly->voices[1]->volMode, 1);
}

// Unlike form and volume mode, these settings reach the voices at once, without a note-on. Pan and
// filter frequency are converted on the way: 1 is stored as 0.0 and 50 as 5000.0.
TEST_F(MPolyChannelTest, SettingsGoToEveryVoice) {
  auto poly = NewMPolyChannel(3);
  poly->SetPan(1);
  poly->SetDetune(-12);
  poly->SetLpfFrqRes(50, 0);
  poly->SetOutput(2, 0);
  for (const auto& v : poly->voices) {
    EXPECT_EQ(v->pan, 0.0);
    EXPECT_EQ(v->detune, -12);
    EXPECT_EQ(v->lpfFrq, 5000.0);
    EXPECT_EQ(v->outMode, 2);
  }
}

TEST_F(MPolyChannelTest, PlayingVoicesAddUp) {
  auto poly = NewMPolyChannel(3);
  // A single channel starts with form 3 and the polyphonic one with 5, so they must be matched
  // before their output can be compared.
  poly->SetForm(3, 0);
  poly->NoteOn(60, 100);
  poly->NoteOn(67, 90);
  poly->Samples(stereo.data(), work(), kFrames, 0, 1000);

  std::vector<double> expected(2 * kFrames, 0.0);
  for (auto [n, vel] : {std::pair<std::int64_t, std::int64_t>{60, 100}, {67, 90}}) {
    auto mono = NewMChannel();
    mono->NoteOn(n, vel);
    // Both references add into the same buffer in voice order, so the sums can be compared for
    // exact equality.
    mono->Samples(expected.data(), work(), kFrames, 0, 1000);
  }
  for (std::int64_t i = 0; i < 2 * 1000; ++i) ASSERT_EQ(stereo[i], expected[i]) << i;
}

TEST_F(MPolyChannelTest, OnlyTheFirstPlayingVoiceOverwritesThePipe) {
  double* pipe = voices.context.Pipe(0);
  auto reference = [&](std::int64_t n) {
    auto mono = NewMChannel();
    mono->NoteOn(n, 100);
    std::vector<double> scratch(2 * kFrames, 0.0);
    mono->Samples(scratch.data(), work(), kFrames, 0, 500);
    // Returns a copy, because the next render reuses the work buffer.
    return std::vector<double>(work(), work() + 500);
  };
  const std::vector<double> a = reference(60), b = reference(64);

  auto poly = NewMPolyChannel(3);
  poly->SetForm(3, 0);
  poly->SetOutput(1, 0);
  poly->NoteOn(60, 100);
  poly->NoteOn(64, 100);
  std::fill(pipe, pipe + kFrames, 0.5);  // stale content from an earlier buffer
  poly->Samples(stereo.data(), work(), kFrames, 0, 500);
  // The first voice replaces the stale 0.5 and the second adds to it. Had both added, each value
  // would be 0.5 too high.
  for (std::int64_t i = 0; i < 500; ++i) ASSERT_EQ(pipe[i], a[i] + b[i]) << i;
  // The first frame after the rendered range keeps its old content.
  EXPECT_EQ(pipe[500], 0.5);
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  // With no voice playing the pipe range is cleared.
  poly->SetSoundOff();
  // 700 frames cover both the 500 just rendered and 200 that still hold 0.5, so clearing is
  // checked on both.
  poly->Samples(stereo.data(), work(), kFrames, 0, 700);
  for (std::int64_t i = 0; i < 700; ++i) ASSERT_EQ(pipe[i], 0.0) << i;
}

TEST_F(MPolyChannelTest, ResetReturnsFormToZeroAndRestartsSerials) {
  auto poly = NewMPolyChannel(2);
  // With limit 1, one playing voice is still within the limit, so the second note gets voice 1 and
  // serial 1. That gives the reset a nonzero serial to clear.
  poly->SetVoiceLimit(1);
  poly->NoteOn(60, 100);
  poly->NoteOn(62, 100);
  poly->Reset();
  // Reset does not restore the starting state in full: form becomes 0, not the 5 of a new channel,
  // and the voice limit is kept.
  EXPECT_EQ(poly->form, 0);
  EXPECT_EQ(poly->subform, 0);
  EXPECT_EQ(poly->voiceId, 0);
  EXPECT_EQ(poly->voiceLimit, 1);
  EXPECT_EQ(poly->VoiceCount(), 0);
  EXPECT_EQ(poly->voices[1]->Id(), 0);
  poly->NoteOn(64, 100);
  EXPECT_EQ(poly->voices[0]->oscSet1->Form(), 0);
  EXPECT_EQ(poly->voices[0]->Id(), 0);
}

}  // namespace
}  // namespace orvello

// Tests of compiling a piece and handing its tracks to the sequencer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"
#include "orvello/mchannel/MChannel.h"
#include "orvello/mmlevent/MMLEventDispatcher.h"
#include "orvello/mpolychannel/MPolyChannel.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/mtime/MVirtualTime.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::warningLine;

// A compiler whose sequencer runs on virtual time, so that nothing renders
// unless a test advances the clock.
struct Player {
  // Members are destroyed in reverse order, so the clock outlives the MML whose sequencer keeps
  // time by its facility. Swapping the two lines would leave the sequencer with a dead clock
  // during teardown.
  MVirtualTime clock;
  std::unique_ptr<MML> mml = NewMML();
  Player() { mml->sequencer->SetTime(clock.Facility()); }
  ~Player() { mml->Stop(); }
};

TEST(MMLPlayTest, TailClosesTracksAndHandsThemToTheSequencer) {
  Player p;
  MML& m = *p.mml;
  int completions = 0;
  std::string warningsAtCompletion;
  // The warnings are copied inside the listener, so the test shows that they can already be read
  // when the event arrives, not merely after Play returns.
  m.dispatcher->AddEventListener("compileComplete", [&](const MMLEvent& e) {
    ++completions;
    EXPECT_EQ(e.Progress, 0);
    warningsAtCompletion = m.Warnings();
  });
  m.Play("kc;");

  EXPECT_EQ(completions, 1);
  EXPECT_EQ(warningsAtCompletion, warningLine(0, "k"));
  // The empty track opened by the last ";" is gone.
  ASSERT_EQ(m.tracks.size(), 2u);
  ASSERT_EQ(m.sequencer->trackArr.size(), 2u);
  for (std::size_t i = 0; i < m.tracks.size(); ++i) {
    // The sequencer must hold the very track objects the MML owns, in the same order, conductor
    // first.
    EXPECT_EQ(m.sequencer->trackArr[i], m.tracks[i].get());
    EXPECT_EQ(m.tracks[i]->SignalInterval, m.sequencer->signalInterval);
  }
  // 384 ticks of tail, then the close event.
  const std::vector<Ev> music = {{MEventStatus::NoteOn, 48, 100, 0},
                                 {MEventStatus::NoteOff, 48, 100, 90},
                                 {MEventStatus::Close, 0, 0, 480}};
  EXPECT_EQ(eventsOf(m, 1), music);
  // Conducted: a quarter note plus three seconds.
  EXPECT_EQ(m.TotalMSec(), 3500);
  // Times count ticks from the start. The quarter note takes 96 ticks, or 500 ms, so three seconds
  // are 576 ticks and the end of track falls at 96 + 576 = 672. In the same way the music track
  // closes at 96 + 384 = 480.
  const std::vector<Ev> conductor = {{MEventStatus::Close, 0, 0, 96},
                                     {MEventStatus::EOT, 0, 0, 672}};
  EXPECT_EQ(eventsOf(m, 0), conductor);
}

TEST(MMLPlayTest, EmptyPieceKeepsOnlyTheConductor) {
  Player p;
  p.mml->Play("");
  EXPECT_EQ(p.mml->tracks.size(), 1u);
  EXPECT_EQ(p.mml->TotalMSec(), 3000);
  EXPECT_EQ(p.mml->Warnings(), "");
}

// Each count is one more than the highest number used, since numbering starts at 0: pipe 2 gives 3
// pipes. Numbers are held to 3, so pipe 9 and sync source 7 both give a count of 4. A piece that
// uses neither still has one of each.
TEST(MMLPlayTest, PipesAndSyncSourcesFollowTheHighestNumbers) {
  struct Case {
    const char* text;
    std::int64_t pipes;
    std::int64_t syncSources;
  } const cases[] = {
      {"c", 1, 1},
      {"@o1,2c;@i1,2d", 3, 1},
      {"@o1,9c;@s1,7d", 4, 4},
  };
  for (const auto& c : cases) {
    Player p;
    p.mml->Play(c.text);
    EXPECT_EQ(MChannel::PipeCount(), c.pipes) << c.text;
    EXPECT_EQ(MChannel::SyncSourceCount(), c.syncSources) << c.text;
  }
}

// Without force only the track with "@pl1" becomes polyphonic; with force every track but the
// conductor does.
TEST(MMLPlayTest, PolyphonicChannelsWhereRequested) {
  struct Case {
    bool force;
    std::vector<bool> poly;  // per track, conductor first
  } const cases[] = {
      {false, {false, false, true, false}},
      {true, {false, true, true, true}},
  };
  for (const auto& c : cases) {
    MML m;
    m.compile("c;@pl1d;e");
    // These are set after compile and before playTail, which picks the channels by them.
    m.usingPoly = true;
    m.polyVoice = 4;
    m.polyForce = c.force;
    m.playTail();
    ASSERT_EQ(m.tracks.size(), c.poly.size());
    for (std::size_t i = 0; i < m.tracks.size(); ++i) {
      EXPECT_EQ(dynamic_cast<MPolyChannel*>(m.tracks[i]->ch.get()) != nullptr, c.poly[i])
          << "force " << c.force << " track " << i;
    }
  }
}

TEST(MMLPlayTest, PlayWhilePausedResumesWithoutCompiling) {
  Player p;
  MML& m = *p.mml;
  m.Play("c");
  m.sequencer->Pause();
  ASSERT_TRUE(m.IsPaused());
  const MTrack* before = m.tracks[1].get();
  // Compiling this text would give four tracks, the conductor and three more, so two tracks and an
  // unchanged pointer show that the text was ignored.
  m.Play("d;e;f");
  EXPECT_FALSE(m.IsPaused());
  EXPECT_EQ(m.tracks.size(), 2u);
  EXPECT_EQ(m.tracks[1].get(), before);
}

TEST(MMLPlayTest, NotificationsFromTheSequencerAreForwarded) {
  Player p;
  MML& m = *p.mml;
  std::vector<std::string> types;
  // No notification carries -1, so a listener that never ran cannot pass for one that received a
  // value.
  std::int64_t progress = -1;
  for (const char* type : {"buffering", "complete"}) {
    m.dispatcher->AddEventListener(type, [&](const MMLEvent& e) {
      types.push_back(e.Type);
      if (e.Type == "buffering") {
        progress = e.Progress;
      }
    });
  }
  m.Play("c");
  MMLEvent buffering = NewMMLEvent("buffering");
  buffering.Progress = 42;
  // Sent straight through the sequencer, so the test needs no rendering and no clock advance.
  m.sequencer->DispatchEvent(buffering);
  m.sequencer->DispatchEvent(NewMMLEvent("complete"));
  EXPECT_EQ(types, (std::vector<std::string>{"buffering", "complete"}));
  EXPECT_EQ(progress, 42);
  // "complete" stops the sequencer before it is passed on.
  EXPECT_EQ(m.sequencer->status, MSequencer::State::Stopped);
}

// A voice that reports a fixed number of sounding voices.
class CountingChannel : public MChannel {
 public:
  explicit CountingChannel(std::int64_t n) : voices(n) {}
  std::int64_t VoiceCount() override { return voices; }

 private:
  std::int64_t voices;
};

TEST(MMLPlayTest, VoiceCountSumsEveryTrackIncludingTheConductor) {
  MML m;
  EXPECT_EQ(m.VoiceCount(), 0);
  // Track 0 is the conductor's place; its one voice counts too, giving 1 + 0 + 3 = 4.
  m.tracks.push_back(NewMTrackWithChannel(std::make_unique<CountingChannel>(1)));
  m.tracks.push_back(NewMTrackWithChannel(std::make_unique<CountingChannel>(0)));
  m.tracks.push_back(NewMTrackWithChannel(std::make_unique<CountingChannel>(3)));
  EXPECT_EQ(m.VoiceCount(), 4);
}

}  // namespace
}  // namespace orvello

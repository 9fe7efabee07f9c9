// Tests of playing a track: each code's channel call and its timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RecordingChannel.h"
#include "orvello/mevent/MEvent.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mtrack/MTrackPlayer.h"

namespace orvello {
namespace {

MEvent Ev(std::int64_t delta, MEventStatus status, std::int64_t d0 = 0, std::int64_t d1 = 0) {
  MEvent e = NewMEvent(delta, 0);
  e.status = status;
  e.data0 = d0;
  e.data1 = d1;
  return e;
}

// The same by the stored number, for tables that go through every code.
MEvent Ev(std::int64_t delta, std::int64_t code, std::int64_t d0 = 0, std::int64_t d1 = 0) {
  return Ev(delta, static_cast<MEventStatus>(code), d0, d1);
}

struct Fixture {
  RecordingChannel* ch;
  MTrack recorded;
  std::unique_ptr<MTrackPlayer> track;
  std::vector<double> buffer;

  explicit Fixture(std::vector<MEvent> events, std::int64_t frames = 65536)
      : buffer(static_cast<std::size_t>(2 * frames), 0.0) {
    auto owned = std::make_unique<RecordingChannel>();
    ch = owned.get();
    recorded.events = std::move(events);
    track = std::make_unique<MTrackPlayer>(recorded, std::move(owned));
  }
  void Play(std::int64_t start, std::int64_t end) {
    track->Render(buffer.data(), nullptr, start, end);
  }
};

TEST(MTrackPlayerTest, NoteOffFiresAtTheCeilingOfItsTime) {
  Fixture f({Ev(0, MEventStatus::NoteOn, 60, 100), Ev(90, MEventStatus::NoteOff, 60, 90),
             Ev(6, MEventStatus::Close)});
  f.Play(0, 32768);
  // 90 x 229.6875 = 20671.875; the close 6 ticks later at 22050 exactly.
  EXPECT_EQ(f.ch->Actions(),
            (std::vector<std::string>{"NoteOn 60 100 @0", "NoteOff 60 @20672", "Close @22050"}));
  EXPECT_EQ(f.ch->log[1], "Samples 0 20672 32768");
}

TEST(MTrackPlayerTest, TempoAtTheHeadTakesEffectBeforeTheFirstFrame) {
  // t150o5l8c: 183.75 samples per tick; the note-off 45 ticks later.
  Fixture f({Ev(0, MEventStatus::Tempo, 15000), Ev(0, MEventStatus::NoteOn, 60, 100),
             Ev(45, MEventStatus::NoteOff, 60, 100), Ev(3, MEventStatus::Close)});
  f.Play(0, 32768);
  EXPECT_EQ(f.track->Spt(), 183.75);
  EXPECT_EQ(f.ch->Actions(),
            (std::vector<std::string>{"NoteOn 60 100 @0", "NoteOff 60 @8269", "Close @8820"}));
}

TEST(MTrackPlayerTest, TempoChangesOnlyTheTicksAfterIt) {
  // 120.555 is stored as 12055 and plays as 120.55.
  MEvent tempo = NewMEvent(10, 0);
  tempo.SetTempo(120.555);
  Fixture f({tempo, Ev(10, MEventStatus::Pan, 1)});
  f.Play(0, 32768);
  EXPECT_EQ(f.track->Bpm(), 120.55);
  const double spt = 44100.0 / (120.55 * 96.0 / 60.0);
  EXPECT_EQ(f.track->Spt(), spt);
  // The first 10 ticks at 229.6875: the tempo fires at frame 2297 with 0.125
  // carried; the next 10 at the new tempo: ceil(2286.3957 - 0.125) = 2287.
  EXPECT_EQ(f.ch->Actions(), (std::vector<std::string>{"SetPan 1 @4584"}));
}

TEST(MTrackPlayerTest, EventsOfDeltaZeroFireTogetherBeforeRendering) {
  Fixture f({Ev(0, MEventStatus::Form, 3, 0), Ev(0, MEventStatus::Pan, 10),
             Ev(0, MEventStatus::NoteOn, 60, 100), Ev(10, MEventStatus::NoteOff, 60),
             Ev(0, MEventStatus::NoteOn, 62, 100), Ev(10, MEventStatus::Close)});
  f.Play(0, 8192);
  EXPECT_EQ(f.ch->log, (std::vector<std::string>{
                           "SetForm 3 0 @0", "SetPan 10 @0", "NoteOn 60 100 @0",
                           "Samples 0 2297 8192", "NoteOff 60 @2297", "NoteOn 62 100 @2297",
                           "Samples 2297 2297 8192", "Close @4594"}));
}

// The fractional part carries in the needle: cutting the range into slices
// of any size moves no event.
TEST(MTrackPlayerTest, SlicingTheRangeDoesNotMoveEvents) {
  const std::vector<MEvent> events = {
      Ev(0, MEventStatus::NoteOn, 60, 100), Ev(1, MEventStatus::Pan, 1),
      Ev(0, MEventStatus::Tempo, 15055),    Ev(7, MEventStatus::Pan, 2),
      Ev(91, MEventStatus::NoteOff, 60),    Ev(33, MEventStatus::Close)};
  Fixture whole(events);
  whole.Play(0, 65536);
  for (std::int64_t slice : {32768, 8192, 1000, 229, 1}) {
    Fixture f(events);
    for (std::int64_t s = 0; s < 65536; s += slice) f.Play(s, std::min<std::int64_t>(s + slice, 65536));
    EXPECT_EQ(f.ch->Actions(), whole.ch->Actions()) << slice;
    EXPECT_EQ(f.buffer, whole.buffer) << slice;
  }
}

TEST(MTrackPlayerTest, ExhaustedListLeavesTheRestOfTheRangeUntouched) {
  Fixture f({Ev(0, MEventStatus::NoteOn, 60, 100), Ev(10, MEventStatus::Close)}, 8192);
  f.Play(0, 8192);
  for (std::int64_t i = 0; i < 8192; ++i) {
    const double want = i < 2297 ? 1.0 : 0.0;
    ASSERT_EQ(f.buffer[2 * i], want) << i;
    ASSERT_EQ(f.buffer[2 * i + 1], want) << i;
  }
  const auto calls = f.ch->log.size();
  f.Play(0, 8192);
  EXPECT_EQ(f.ch->log.size(), calls);
}

TEST(MTrackPlayerTest, EmptyRangeFiresAndRendersNothing) {
  Fixture f({Ev(0, MEventStatus::NoteOn, 60, 100), Ev(10, MEventStatus::Close)});
  f.Play(100, 100);
  EXPECT_TRUE(f.ch->log.empty());
  f.Play(100, 101);
  EXPECT_EQ(f.ch->Actions(), std::vector<std::string>{"NoteOn 60 100 @0"}) << "nothing fired before";
}

// Each code's channel call at 120 beats per minute (229.6875 samples per tick).
TEST(MTrackPlayerTest, EveryCodeCallsItsChannelOperation) {
  struct Case {
    MEvent event;
    std::string call;  // "" = no call
  };
  const std::vector<Case> cases = {
      {Ev(0, 1), ""},
      {Ev(0, 2, 60, 100), "NoteOn 60 100"},
      {Ev(0, 3, 60, 90), "NoteOff 60"},
      {Ev(0, 5, 7, 7), ""},
      {Ev(0, 6, 61), "SetNoteNo 61"},
      {Ev(0, 7, 10, 3), "SetForm 10 3"},
      {Ev(0, 8, 5), "SetEnvelope1Atk 5"},
      {Ev(0, 9, 6, 64), "SetEnvelope1Point 6 64"},
      {Ev(0, 10, 8), "SetEnvelope1Rel 8"},
      {Ev(0, 11, 12), "SetNoiseFreq 12"},
      {Ev(0, 12, -40), "SetPWM -40"},
      {Ev(0, 13, 32), "SetPan 32"},
      {Ev(0, 14, -1), "SetFormant -1"},
      {Ev(0, 15, -25), "SetDetune -25"},
      {Ev(0, 16, -4, 2), "SetLFOFMSF -4 2"},
      // width 96 ticks = 22050 samples: 2 Hz
      {Ev(0, 17, 20, 96), "SetLFODPWD 20 2"},
      // delay trunc(229.6875 x 10), duration 3 periods of 22050
      {Ev(0, 18, 10, 3), "SetLFODLTM 2296 66150"},
      {Ev(0, 19, 2), "SetLFOTarget 2"},
      {Ev(0, 20, 1, -64), "SetLpfSwtAmt 1 -64"},
      {Ev(0, 21, 100, 50), "SetLpfFrqRes 100 50"},
      {Ev(0, 22), "Close"},
      {Ev(0, 23, 2), "SetVolMode 2"},
      {Ev(0, 24, 5), "SetEnvelope2Atk 5"},
      {Ev(0, 25, 6, 64), "SetEnvelope2Point 6 64"},
      {Ev(0, 26, 8), "SetEnvelope2Rel 8"},
      {Ev(0, 27, 5, 1), "SetInput 5 1"},
      {Ev(0, 28, 2, 3), "SetOutput 2 3"},
      {Ev(0, 29, 90), "SetExpression 90"},
      {Ev(0, 30, 4, 2), "SetRing 4 2"},
      {Ev(0, 31, 1, 0), "SetSync 1 0"},
      {Ev(0, 32, -12, 96), "SetPortamento -1200 22050"},
      {Ev(0, 33, 2), "SetMidiPort 2"},
      // (8 - (7.99 x 64) x 0.0078125) / 64 in doubles
      {Ev(0, 34, 64), "SetMidiPortRate 0.062578124999999998"},
      // rate 0 is passed on as +inf; the channel ends such a glide
      {Ev(0, 34, 0), "SetMidiPortRate inf"},
      {Ev(0, 35, 60), "SetPortBase 6000"},
      {Ev(0, 36, 4), "SetVoiceLimit 4"},
      {Ev(0, 37), "SetSoundOff"},
      {Ev(0, 38), "Reset"},
      {Ev(0, 39, 373702677), "SetHwLfo 373702677"},
      {Ev(0, 40, 1, 1), ""},
      {Ev(0, 1000, 1, 1), ""},
      {Ev(0, -3, 1, 1), ""},
  };
  std::vector<MEvent> events;
  std::vector<std::string> want;
  for (const auto& c : cases) {
    events.push_back(c.event);
    if (!c.call.empty()) want.push_back(c.call + " @0");
  }
  events.push_back(Ev(1, MEventStatus::Close));
  want.push_back("Close @230");
  Fixture f(events);
  f.Play(0, 1000);
  EXPECT_EQ(f.ch->Actions(), want);
  EXPECT_FALSE(f.track->IsEnd());
}

TEST(MTrackPlayerTest, UnassignedCodesAreConsumedWithTheirDelta) {
  Fixture f({Ev(10, 5, 1, 1), Ev(10, 77, 1, 1), Ev(10, MEventStatus::NoteOn, 60, 100),
             Ev(1, MEventStatus::Close)});
  f.Play(0, 16384);
  // ceil(30 x 229.6875) = 6891
  EXPECT_EQ(f.ch->Actions(), (std::vector<std::string>{"NoteOn 60 100 @6891", "Close @7121"}));
}

TEST(MTrackPlayerTest, LfoWidthZeroGivesFrequencyAndDurationZero) {
  Fixture f({Ev(0, MEventStatus::LFODPWD, 20, 0), Ev(0, MEventStatus::LFODLTM, 4, 5),
             Ev(1, MEventStatus::Close)});
  f.Play(0, 1000);
  EXPECT_EQ(f.ch->Actions(), (std::vector<std::string>{"SetLFODPWD 20 0 @0",
                                                       "SetLFODLTM 918 0 @0", "Close @230"}));
}

TEST(MTrackPlayerTest, LfoWidthIsTakenAtTheTempoOfItsEvent) {
  Fixture f({Ev(0, MEventStatus::Tempo, 6000), Ev(0, MEventStatus::LFODPWD, 20, 96),
             Ev(0, MEventStatus::Tempo, 12000), Ev(0, MEventStatus::LFODLTM, 0, 2),
             Ev(1, MEventStatus::Close)});
  f.Play(0, 1000);
  // At t60 96 ticks are 44100 samples: 1 Hz, and 2 periods stay 88200
  // samples after the tempo goes back to 120.
  EXPECT_EQ(f.ch->Actions(), (std::vector<std::string>{"SetLFODPWD 20 1 @0",
                                                       "SetLFODLTM 0 88200 @0", "Close @230"}));
}

TEST(MTrackPlayerTest, EndOfTrackStopsLaterCalls) {
  Fixture f({Ev(0, MEventStatus::Nop), Ev(10, MEventStatus::EOT), Ev(10, MEventStatus::Close)});
  f.Play(0, 8192);
  EXPECT_TRUE(f.track->IsEnd());
  // The end of track calls no channel operation; the rest of the call still
  // plays what follows it.
  EXPECT_EQ(f.ch->log, (std::vector<std::string>{"Samples 0 2297 8192", "Samples 2297 2297 8192",
                                                 "Close @4594"}));
  f.Play(0, 8192);
  EXPECT_EQ(f.ch->log.size(), 3u) << "an ended track plays nothing more";
}

// A delta that no sample count can hold renders to the end of the range.
TEST(MTrackPlayerTest, HugeDeltaRendersTheWholeRange) {
  Fixture f({Ev(0, MEventStatus::NoteOn, 60, 100),
             Ev(std::numeric_limits<std::int64_t>::max(), MEventStatus::Close)},
            4096);
  f.Play(0, 4096);
  f.Play(0, 4096);
  EXPECT_EQ(f.ch->log, (std::vector<std::string>{"NoteOn 60 100 @0", "Samples 0 4096 4096",
                                                 "Samples 0 4096 4096"}));
}

}  // namespace
}  // namespace orvello

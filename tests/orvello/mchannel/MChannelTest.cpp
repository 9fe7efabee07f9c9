// Tests of one voice: its settings, notes, glides, reset and the FM voice's registers.
#include "orvello/mchannel/MChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ChannelFixture.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"

namespace orvello {
namespace {

using testsupport::kFrames;
using testsupport::kTwo30;

// Sets up one voice through its setters and note calls, then reads its fields and its parts to see
// what each call changed. Most checks need no rendering; the glide tests render short stretches,
// because a glide moves only as frames are made. Pitch is counted in hundredths of a semitone, so
// note 60 is 6000. Several settings act only on later calls, so the order of calls within a test
// is part of what it checks.
class MChannelTest : public testsupport::ChannelFixture {};

TEST_F(MChannelTest, LevelTableRows) {
  struct Case {
    std::int64_t mode, level;
    double expected;
  };
  // Mode 0 is level / 127. Modes 1 and 2 are powers of ten that reach 1 at level 127, with mode
  // 2's exponent twice as steep: level 64 in mode 1 is about 0.064, level 1 in mode 2 about
  // 0.000017. Level 0 is true silence in both, where mode 1's formula alone would give about
  // 0.004.
  const Case cases[] = {
      {0, 0, 0.0},
      {0, 64, 64.0 / 127.0},
      {0, 127, 1.0},
      {1, 0, 0.0},
      {1, 64, std::pow(10.0, 0.01889763779527559 * (64 - 127))},
      {1, 127, 1.0},
      {2, 0, 0.0},
      {2, 1, std::pow(10.0, 0.03779527559055118 * (1 - 127))},
      {2, 127, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MChannel::Level(c.mode, c.level), c.expected) << c.mode << "," << c.level;
  }
}

TEST_F(MChannelTest, ARendersPipesAndSyncSourcesAreItsOwnAndStartSilent) {
  // The last frame of the fixture's own lanes is marked. A second context that shared or reused
  // them would show the mark.
  voices.context.Pipe(1)[kFrames - 1] = 3.0;
  voices.context.SyncSource(0)[kFrames - 1] = true;
  testsupport::Voices other(kFrames, 3, 2);
  ASSERT_EQ(other.context.PipeCount(), 3);
  ASSERT_EQ(other.context.SyncSourceCount(), 2);
  EXPECT_EQ(other.context.Frames(), kFrames);
  EXPECT_EQ(other.context.Pipe(1)[kFrames - 1], 0.0);
  EXPECT_FALSE(other.context.SyncSource(0)[kFrames - 1]);
}

TEST_F(MChannelTest, NewChannelDefaults) {
  auto ch = NewMChannel();
  // A new voice starts on the pulse, form 3, while Reset leaves form 0.
  EXPECT_EQ(ch->oscSet1->Form(), 3);
  EXPECT_EQ(ch->velocity, 100.0 / 127.0);
  EXPECT_EQ(ch->expression, 1.0);
  EXPECT_EQ(ch->ampLevel, 100.0 / 127.0);
  EXPECT_EQ(ch->pan, 0.5);
  EXPECT_EQ(ch->pulseWidth, 0.5);
  // The first portamento starts from 4800, which is note 48.
  EXPECT_EQ(ch->lastFreqNo, 4800);
  EXPECT_FALSE(ch->IsPlaying());
}

TEST_F(MChannelTest, SetPanScalesAndClampsBelow) {
  // The scale is (p - 1) / 126, so 1 is hard left and 127 hard right. Values below 1 are held at
  // 0.
  const std::pair<std::int64_t, double> cases[] = {
      {64, 63 * 0.007936507936507936}, {1, 0.0}, {0, 0.0}, {-5, 0.0}, {127, 1.0}};
  for (auto [p, expected] : cases) {
    auto ch = NewMChannel();
    ch->SetPan(p);
    EXPECT_EQ(ch->pan, expected) << p;
  }
  auto ch = NewMChannel();
  ch->SetPan(64);
  // 63 times the rounded 1/126 need not be exactly one half, so the centre is compared within a
  // few rounding steps.
  EXPECT_DOUBLE_EQ(ch->pan, 0.5);
}

TEST_F(MChannelTest, SetPwmOnPulseAndFcPulse) {
  auto ch = NewMChannel();
  // The sign only switches mix on. The width is the size in percent: 50 gives 0.5, stored as 2^29
  // of a 2^30 cycle.
  ch->SetPWM(-50);
  EXPECT_TRUE(pulse(*ch)->mix);
  EXPECT_EQ(ch->pulseWidth, 0.5);
  EXPECT_EQ(pulse(*ch)->pwm, 1 << 29);
  // A positive width switches mix off again, so the flag follows the latest call.
  ch->SetPWM(25);
  EXPECT_FALSE(pulse(*ch)->mix);
  EXPECT_EQ(pulse(*ch)->pwm, 1 << 28);

  ch->SetForm(5, 0);
  // On form 5 a setting of 2 means a quarter of the cycle, not 2 percent. It goes to that form's
  // own pulse module only.
  ch->SetPWM(2);
  auto* fc = static_cast<MOscPulse*>(ch->oscSet1->Mod(5));
  EXPECT_EQ(fc->pwm, 1 << 28);
  EXPECT_EQ(ch->pulseWidth, 0.25);  // the first pulse's width is left alone
  EXPECT_EQ(pulse(*ch)->pwm, 1 << 28);
}

TEST_F(MChannelTest, InputAndRingSensitivities) {
  struct Case {
    std::int64_t s;
    double in, ring;
  };
  // From 1 to 64 the input factor is 2^(26 + s) and the ring factor 2^(s - 4), so 4 gives one full
  // phase cycle per unit of input and a ring factor of 1. Outside that range both are 0, which
  // turns the connection off.
  const Case cases[] = {
      {0, 0.0, 0.0},
      {-3, 0.0, 0.0},
      {1, std::ldexp(1.0, 27), 0.125},
      {3, std::ldexp(1.0, 29), 0.5},
      {4, std::ldexp(1.0, 30), 1.0},
      {64, std::ldexp(1.0, 90), std::ldexp(1.0, 60)},
      {65, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    auto ch = NewMChannel();
    ch->SetInput(c.s, 1);
    ch->SetRing(c.s, 1);
    EXPECT_EQ(ch->inSens, c.in) << c.s;
    EXPECT_EQ(ch->ringSens, c.ring) << c.s;
    // The pipe number is stored even when the sensitivity comes out as 0.
    EXPECT_EQ(ch->inPipe, 1);
    EXPECT_EQ(ch->ringPipe, 1);
  }
}

TEST_F(MChannelTest, NoiseRatesAndFormantSelection) {
  auto ch = NewMChannel();
  // The three rates fit 2^30 * (128 - x) / 128: x = 127 leaves 1/128 of the full rate.
  const std::pair<double, double> rates[] = {{0.0, kTwo30}, {64.0, kTwo30 / 2}, {127.0, kTwo30 / 128}};
  for (auto [x, expected] : rates) {
    ch->SetNoiseFreq(x);
    EXPECT_EQ(ch->oscSet1->Noise().noiseFreq, expected) << x;
    EXPECT_EQ(ch->oscSet1->Noise().FreqShift(), static_cast<std::int64_t>(expected)) << x;
  }
  // The LFO's noise runs at freq / 44100 table steps per frame.
  ch->SetLFODPWD(20, 441.0);
  // The rate reaches the LFO's noise module although noise is not the selected form, so a later
  // change of form finds it set.
  EXPECT_EQ(ch->oscSet2->Noise().noiseFreq, 441.0 / 44100.0 * kTwo30);

  ch->SetFormant(2);
  EXPECT_TRUE(ch->formant.power);
  EXPECT_EQ(ch->formant.vowel, 2);
  // A value planted in the formant's memory shows that switching off also clears it, so old sound
  // does not return when it is switched on again.
  ch->formant.m3 = 0.5;
  ch->SetFormant(-1);
  EXPECT_FALSE(ch->formant.power);
  EXPECT_EQ(ch->formant.m3, 0.0);
}

TEST_F(MChannelTest, LfoDelayAndTime) {
  auto ch = NewMChannel();
  ch->SetLFODLTM(1000, 0);
  EXPECT_EQ(ch->lfoDelay, 1000);
  EXPECT_EQ(ch->lfoEnd, 0);
  ch->SetLFODLTM(1000, 500);
  // The end is stored as a frame count from the start of the note, delay plus time. A time of 0
  // stores 0, whatever the delay.
  EXPECT_EQ(ch->lfoEnd, 1500);
}

TEST_F(MChannelTest, FilterSettingsClampAndKeepSwitch) {
  auto ch = NewMChannel();
  // Both values are held to 0..127 before scaling, so 200 gives a cutoff of 12700 and a resonance
  // of 1.
  ch->SetLpfFrqRes(200, 200);
  EXPECT_EQ(ch->lpfFrq, 12700.0);
  EXPECT_EQ(ch->lpfRes, 1.0);
  ch->SetLpfFrqRes(-4, 64);
  EXPECT_EQ(ch->lpfFrq, 0.0);
  EXPECT_EQ(ch->lpfRes, 64 * 0.007874015748031496);

  ch->SetLpfSwtAmt(1, 10);
  EXPECT_EQ(ch->filterConnect, 1);
  EXPECT_EQ(ch->filter.sw, 1);
  // This planted value stands for the filter's running state. It should survive a repeated switch
  // and be cleared by a new one.
  ch->filter.b1 = 0.25;
  ch->SetLpfSwtAmt(1, 20);  // same switch: state kept
  EXPECT_EQ(ch->filter.b1, 0.25);
  ch->SetLpfSwtAmt(3, 50);  // out of range: switch kept, amount taken
  EXPECT_EQ(ch->filterConnect, 1);
  EXPECT_EQ(ch->lpfAmt, 5000.0);
  // A valid new switch clears the state. The amount is held to -127..127 and then scaled by 100.
  ch->SetLpfSwtAmt(-2, -300);
  EXPECT_EQ(ch->filter.sw, -2);
  EXPECT_EQ(ch->filter.b1, 0.0);
  EXPECT_EQ(ch->lpfAmt, -12700.0);
}

TEST_F(MChannelTest, VolumeModeAppliesFromTheNextVelocity) {
  auto ch = NewMChannel();
  ch->SetVelocity(100);
  ch->SetVolMode(1);
  // Changing the mode does not convert the stored velocity. It keeps the linear value until a
  // velocity is set again.
  EXPECT_EQ(ch->velocity, 100.0 / 127.0);
  ch->SetVolMode(3);  // ignored
  EXPECT_EQ(ch->volMode, 1);
  ch->NoteOn(60, 100);
  EXPECT_EQ(ch->velocity, MChannel::Level(1, 100));
  ch->SetExpression(64);
  EXPECT_EQ(ch->expression, MChannel::Level(1, 64));
  // The amplitude is the product of two levels, both looked up in the mode in force when they were
  // set.
  EXPECT_EQ(ch->ampLevel, MChannel::Level(1, 100) * MChannel::Level(1, 64));
}

TEST_F(MChannelTest, NoteOffOnlyForItsNoteOrANegativeOne) {
  auto ch = NewMChannel();
  ch->NoteOn(62, 100);
  // The sounding note is 62, so an off for 60 is ignored. This protects a newer note from the late
  // release of an older one.
  ch->NoteOff(60);
  EXPECT_FALSE(ch->envelope1.IsReleasing());
  ch->NoteOff(-1);
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  EXPECT_TRUE(ch->envelope2.IsReleasing());
  EXPECT_TRUE(ch->IsPlaying());  // still releasing

  ch->NoteOn(62, 100);
  ch->NoteOff(62);
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  // This skips the release, so the voice stops at once where NoteOff left it playing.
  ch->SetSoundOff();
  EXPECT_FALSE(ch->IsPlaying());
}

TEST_F(MChannelTest, DetuneMovesPitchInCents) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  ch->SetDetune(-25);
  // 60 * 100 - 25 = 5975. The sounding pitch moves at once, without a new note.
  EXPECT_EQ(ch->freqNo, 5975);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(5975));
  ch->SetNoteNo(200);  // beyond the table: clamped
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(12799));
}

TEST_F(MChannelTest, MidiPortamentoStartsFromThePreviousNote) {
  auto ch = NewMChannel();
  ch->SetMidiPort(1);
  ch->SetMidiPortRate(10.0);
  ch->NoteOn(60, 100);
  ch->NoteOff(60);
  ch->NoteOn(72, 100);
  // The glide is kept as an offset from the new note: 6000 - 7200 = -1200, rising by 10 for each
  // sample.
  EXPECT_EQ(ch->portDepth, -1200.0);
  EXPECT_EQ(ch->portDepthAdd, 10.0);
  // One chunk of 100 frames plays 1200 cents low and leaves 99 steps done.
  ch->Samples(stereo.data(), work(), kFrames, 0, 100);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000));
  EXPECT_EQ(ch->portDepth, -1200.0 + 99 * 10.0);
  // A tie continues from where the glide has got to.
  ch->SetNoteNo(74);
  // After 99 steps the offset is -1200 + 990 = -210. Adding the -200 between the notes gives -410,
  // so the pitch heard does not jump.
  EXPECT_EQ(ch->portDepth, (7200.0 - 7400.0) + (-210.0));
  EXPECT_EQ(ch->portDepthAdd, 10.0);
  // Gliding down the offset is positive and falls.
  ch->NoteOn(60, 100);
  // A new note measures from the full pitch of the last one, 7400 - 6000, and drops what was left
  // of the unfinished glide.
  EXPECT_EQ(ch->portDepth, 1400.0);
  EXPECT_EQ(ch->portDepthAdd, -10.0);
}

TEST_F(MChannelTest, GlideStepsPerChunkOrPerSample) {
  // Plain voice: a chunk of 245 frames moves 244 steps.
  auto plain = NewMChannel();
  plain->NoteOn(60, 100);
  plain->SetPortamento(-1200, 1200.0);
  // The depth is spread over the length in samples: 1200 over 1200 makes 1 per sample, with the
  // sign that leads back to 0.
  ASSERT_EQ(plain->portDepthAdd, 1.0);
  plain->Samples(stereo.data(), work(), kFrames, 0, 245);
  EXPECT_EQ(plain->portDepth, -956.0);
  // The pitch is set from the offset at the start of the chunk, so the whole chunk plays at -1200.
  EXPECT_EQ(plain->oscMod1->Frequency(), MFrequency::Frequency(6000 - 1200));

  // Phase-modulated voice: one step per sample.
  auto pm = NewMChannel();
  pm->NoteOn(60, 100);
  pm->SetInput(1, 0);
  pm->SetPortamento(-1200, 1200.0);
  pm->Samples(stereo.data(), work(), kFrames, 0, 245);
  EXPECT_EQ(pm->portDepth, -955.0);
  // The last of the 245 samples was played at -956. The step to -955 comes after it.
  EXPECT_EQ(pm->oscMod1->Frequency(), MFrequency::Frequency(6000 - 956));
}

TEST_F(MChannelTest, GlideEndsAndResetsThePitch) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  ch->SetPortamento(100, 1000.0);  // -0.1 cents per sample: still gliding after a chunk
  ch->Samples(stereo.data(), work(), kFrames, 0, 245);
  // 244 steps of -0.1 take the offset from 100 to about 75.6.
  EXPECT_EQ(ch->portDepth, 100.0 + 244 * -0.1);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6100));

  ch->SetPortamento(100, 200.0);  // -0.5 per sample: passes 0 within the chunk
  ch->Samples(stereo.data(), work(), kFrames, 0, 245);
  // 244 steps of -0.5 would give -22. Passing 0 ends the glide at exactly 0 instead of
  // overshooting.
  EXPECT_EQ(ch->portDepth, 0.0);
  // The chunk played at +100, but the final reset puts the note's own pitch back.
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000));
}

TEST_F(MChannelTest, NonFiniteGlideEndsAtOnce) {
  struct Case {
    const char* name;
    bool phaseModulated;
  };
  for (const Case& c : {Case{"chunked", false}, Case{"per sample", true}}) {
    auto ch = NewMChannel();
    ch->NoteOn(60, 100);
    if (c.phaseModulated) ch->SetInput(1, 0);
    ch->SetPortamento(1200, 0.0);  // a glide of no length: -inf per sample
    // One frame is the hard case for the chunked voice: its chunk moves 0 steps, and 0 times
    // infinity is NaN, which no test for passing 0 would catch.
    ch->Samples(stereo.data(), work(), kFrames, 0, 1);
    EXPECT_EQ(ch->portDepth, 0.0) << c.name;
    ch->Samples(stereo.data(), work(), kFrames, 1, 10);
    // With the glide over, the phase-modulated voice is back at whole hertz, while the plain voice
    // has the exact table pitch.
    EXPECT_EQ(ch->oscMod1->Frequency(),
              c.phaseModulated ? std::trunc(MFrequency::Frequency(6000)) : MFrequency::Frequency(6000))
        << c.name;
  }
  // A MIDI-style rate of +inf ("@u2" without a rate).
  auto ch = NewMChannel();
  ch->SetMidiPort(1);
  ch->SetMidiPortRate(INFINITY);
  ch->NoteOn(60, 100);
  ch->NoteOn(64, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 1);
  EXPECT_EQ(ch->portDepth, 0.0);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6400));
}

TEST_F(MChannelTest, ResetRestoresDefaultsUsingTheOldVolumeMode) {
  auto ch = NewMChannel();
  ch->SetVolMode(2);
  ch->SetPan(100);
  ch->SetPWM(20);
  ch->SetDetune(30);
  ch->SetLFOFMSF(-4, 0);
  ch->SetLFODPWD(50, 3.0);
  ch->SetLFOTarget(2);
  ch->SetLpfSwtAmt(2, 40);
  ch->SetLpfFrqRes(40, 40);
  ch->SetFormant(1);
  ch->SetInput(3, 1);
  ch->SetOutput(2, 1);
  ch->SetRing(2, 1);
  ch->SetSync(1, 0);
  ch->SetMidiPort(1);
  ch->SetMidiPortRate(3.0);
  ch->SetPortBase(6000);
  // The note is left on with an id of 7, so Reset has to stop a sounding voice and clear the id as
  // well.
  ch->NoteOnWithId(64, 90, 7);
  ch->Reset();

  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_EQ(ch->oscSet1->Form(), 0);
  EXPECT_EQ(ch->voiceid, 0);
  EXPECT_EQ(ch->detune, 0);
  // The note number survives the reset. Only the detune of 30 is gone, so the pitch is 6400.
  EXPECT_EQ(ch->freqNo, 6400);
  EXPECT_EQ(ch->velocity, MChannel::Level(2, 100));  // looked up before volMode returns to 0
  EXPECT_EQ(ch->volMode, 0);
  EXPECT_EQ(ch->pan, 0.5);
  EXPECT_EQ(ch->pulseWidth, 0.5);
  EXPECT_EQ(ch->oscSet2->Form(), 0);
  EXPECT_EQ(ch->osc2Sign, 1.0);
  EXPECT_FALSE(ch->osc2Connect);
  EXPECT_EQ(ch->lfoTarget, 0);
  EXPECT_EQ(ch->filterConnect, 0);
  EXPECT_EQ(ch->filter.sw, 0);
  EXPECT_FALSE(ch->formant.power);
  EXPECT_EQ(ch->inSens, 0.0);
  EXPECT_EQ(ch->outMode, 0);
  EXPECT_EQ(ch->ringSens, 0.0);
  EXPECT_EQ(ch->syncMode, 0);
  EXPECT_EQ(ch->portamento, 0);
  EXPECT_EQ(ch->portRate, 0.0);
  // The glide start set to 6000 above goes back to the 4800 of a new voice.
  EXPECT_EQ(ch->lastFreqNo, 4800);
}

TEST_F(MChannelTest, CloseReleasesAndSwitchesTheFilterOff) {
  auto ch = NewMChannel();
  ch->SetLpfSwtAmt(1, 0);
  ch->NoteOn(60, 100);
  // Close starts the release instead of cutting the note, but the filter goes off at once.
  ch->Close();
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  EXPECT_EQ(ch->filter.sw, 0);
  EXPECT_EQ(ch->filterConnect, 1);  // kept: a later SetLpfSwtAmt(1) is ignored
}

TEST_F(MChannelTest, HardwareLfoWritesTheChipRegisters) {
  auto ch = NewMChannel();
  // waveform 2, frequency 200, PMD 100, AMD 37, PMS 5, AMS 1
  const std::int64_t data = (2LL << 27) | (200LL << 19) | (100LL << 12) | (37LL << 5) | (5 << 2) | 1;
  ch->SetHwLfo(data);
  // The chip is asked for only after the LFO was set, so the registers have to hold the setting
  // even if the chip is made at this point.
  auto* fm = static_cast<MOscOPM*>(ch->oscSet1->Mod(14))->Fm();
  EXPECT_EQ(fm->lfowaveform, 2);
  EXPECT_EQ(fm->lfofreq, 200);
  EXPECT_EQ(fm->pmd, 100);
  EXPECT_EQ(fm->amd, 37);
}

}  // namespace
}  // namespace orvello

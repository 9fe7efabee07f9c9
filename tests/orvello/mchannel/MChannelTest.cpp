// Tests of one voice: notes, settings, pipes, sync and rendering.
#include "orvello/mchannel/MChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfilter/MFilter.h"
#include "orvello/mfrequency/MFrequency.h"
#include "fmchip/opm/OPM.h"
#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"
#include "orvello/moscmod/moscsaw/MOscSaw.h"
#include "orvello/moscmod/moscsine/MOscSine.h"

#include "support/Voices.h"

namespace orvello {
namespace {

constexpr std::int64_t kFrames = 65536;
constexpr double kTwo30 = 1073741824.0;

class MChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { stereo.assign(2 * kFrames, 0.0); }

  // Level x gain of the default envelope 1 over the first n frames of a note.
  static std::vector<double> envelopeGain(std::int64_t n, double gain) {
    auto env = NewMEnvelope(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0);
    env->TriggerEnvelope(false);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto& g : out) g = env->NextAmplitudeLinear() * gain;
    return out;
  }

  MOscPulse* pulse(MChannel& ch) { return static_cast<MOscPulse*>(ch.oscSet1->Mod(3)); }
  double* work() { return voices.work.data(); }
  std::unique_ptr<MChannel> NewMChannel() { return orvello::NewMChannel(voices.context); }

  testsupport::Voices voices{kFrames, 2, 1};
  std::vector<double> stereo;
};

TEST_F(MChannelTest, LevelTableRows) {
  struct Case {
    std::int64_t mode, level;
    double expected;
  };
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
  EXPECT_EQ(ch->oscSet1->Form(), 3);
  EXPECT_EQ(ch->velocity, 100.0 / 127.0);
  EXPECT_EQ(ch->expression, 1.0);
  EXPECT_EQ(ch->ampLevel, 100.0 / 127.0);
  EXPECT_EQ(ch->pan, 0.5);
  EXPECT_EQ(ch->pulseWidth, 0.5);
  EXPECT_EQ(ch->lastFreqNo, 4800);
  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_EQ(ch->VoiceCount(), 0);
}

TEST_F(MChannelTest, SetPanScalesAndClampsBelow) {
  const std::pair<std::int64_t, double> cases[] = {
      {64, 63 * 0.007936507936507936}, {1, 0.0}, {0, 0.0}, {-5, 0.0}, {127, 1.0}};
  for (auto [p, expected] : cases) {
    auto ch = NewMChannel();
    ch->SetPan(p);
    EXPECT_EQ(ch->pan, expected) << p;
  }
  auto ch = NewMChannel();
  ch->SetPan(64);
  EXPECT_DOUBLE_EQ(ch->pan, 0.5);
}

TEST_F(MChannelTest, SetPwmOnPulseAndFcPulse) {
  auto ch = NewMChannel();
  ch->SetPWM(-50);
  EXPECT_TRUE(pulse(*ch)->mix);
  EXPECT_EQ(ch->pulseWidth, 0.5);
  EXPECT_EQ(pulse(*ch)->pwm, 1 << 29);
  ch->SetPWM(25);
  EXPECT_FALSE(pulse(*ch)->mix);
  EXPECT_EQ(pulse(*ch)->pwm, 1 << 28);

  ch->SetForm(5, 0);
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
    EXPECT_EQ(ch->inPipe, 1);
    EXPECT_EQ(ch->ringPipe, 1);
  }
}

TEST_F(MChannelTest, NoiseRatesAndFormantSelection) {
  auto ch = NewMChannel();
  const std::pair<double, double> rates[] = {{0.0, kTwo30}, {64.0, kTwo30 / 2}, {127.0, kTwo30 / 128}};
  for (auto [x, expected] : rates) {
    ch->SetNoiseFreq(x);
    EXPECT_EQ(ch->oscSet1->Noise().noiseFreq, expected) << x;
    EXPECT_EQ(ch->oscSet1->Noise().FreqShift(), static_cast<std::int64_t>(expected)) << x;
  }
  // The LFO's noise runs at freq / 44100 table steps per frame.
  ch->SetLFODPWD(20, 441.0);
  EXPECT_EQ(ch->oscSet2->Noise().noiseFreq, 441.0 / 44100.0 * kTwo30);

  ch->SetFormant(2);
  EXPECT_TRUE(ch->formant.power);
  EXPECT_EQ(ch->formant.vowel, 2);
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
  EXPECT_EQ(ch->lfoEnd, 1500);
}

TEST_F(MChannelTest, FilterSettingsClampAndKeepSwitch) {
  auto ch = NewMChannel();
  ch->SetLpfFrqRes(200, 200);
  EXPECT_EQ(ch->lpfFrq, 12700.0);
  EXPECT_EQ(ch->lpfRes, 1.0);
  ch->SetLpfFrqRes(-4, 64);
  EXPECT_EQ(ch->lpfFrq, 0.0);
  EXPECT_EQ(ch->lpfRes, 64 * 0.007874015748031496);

  ch->SetLpfSwtAmt(1, 10);
  EXPECT_EQ(ch->filterConnect, 1);
  EXPECT_EQ(ch->filter.sw, 1);
  ch->filter.b1 = 0.25;
  ch->SetLpfSwtAmt(1, 20);  // same switch: state kept
  EXPECT_EQ(ch->filter.b1, 0.25);
  ch->SetLpfSwtAmt(3, 50);  // out of range: switch kept, amount taken
  EXPECT_EQ(ch->filterConnect, 1);
  EXPECT_EQ(ch->lpfAmt, 5000.0);
  ch->SetLpfSwtAmt(-2, -300);
  EXPECT_EQ(ch->filter.sw, -2);
  EXPECT_EQ(ch->filter.b1, 0.0);
  EXPECT_EQ(ch->lpfAmt, -12700.0);
}

TEST_F(MChannelTest, VolumeModeAppliesFromTheNextVelocity) {
  auto ch = NewMChannel();
  ch->SetVelocity(100);
  ch->SetVolMode(1);
  EXPECT_EQ(ch->velocity, 100.0 / 127.0);
  ch->SetVolMode(3);  // ignored
  EXPECT_EQ(ch->volMode, 1);
  ch->NoteOn(60, 100);
  EXPECT_EQ(ch->velocity, MChannel::Level(1, 100));
  ch->SetExpression(64);
  EXPECT_EQ(ch->expression, MChannel::Level(1, 64));
  EXPECT_EQ(ch->ampLevel, MChannel::Level(1, 100) * MChannel::Level(1, 64));
}

TEST_F(MChannelTest, NoteOffOnlyForItsNoteOrANegativeOne) {
  auto ch = NewMChannel();
  ch->NoteOn(62, 100);
  ch->NoteOff(60);
  EXPECT_FALSE(ch->envelope1.IsReleasing());
  ch->NoteOff(-1);
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  EXPECT_TRUE(ch->envelope2.IsReleasing());
  EXPECT_TRUE(ch->IsPlaying());  // still releasing

  ch->NoteOn(62, 100);
  ch->NoteOff(62);
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  ch->SetSoundOff();
  EXPECT_FALSE(ch->IsPlaying());
}

TEST_F(MChannelTest, DetuneMovesPitchInCents) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  ch->SetDetune(-25);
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
  EXPECT_EQ(ch->portDepth, -1200.0);
  EXPECT_EQ(ch->portDepthAdd, 10.0);
  // One chunk of 100 frames plays 1200 cents low and leaves 99 steps done.
  ch->Samples(stereo.data(), work(), kFrames, 0, 100);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000));
  EXPECT_EQ(ch->portDepth, -1200.0 + 99 * 10.0);
  // A tie continues from where the glide has got to.
  ch->SetNoteNo(74);
  EXPECT_EQ(ch->portDepth, (7200.0 - 7400.0) + (-210.0));
  EXPECT_EQ(ch->portDepthAdd, 10.0);
  // Gliding down the offset is positive and falls.
  ch->NoteOn(60, 100);
  EXPECT_EQ(ch->portDepth, 1400.0);
  EXPECT_EQ(ch->portDepthAdd, -10.0);
}

TEST_F(MChannelTest, GlideStepsPerChunkOrPerSample) {
  // Plain voice: a chunk of 245 frames moves 244 steps.
  auto plain = NewMChannel();
  plain->NoteOn(60, 100);
  plain->SetPortamento(-1200, 1200.0);
  ASSERT_EQ(plain->portDepthAdd, 1.0);
  plain->Samples(stereo.data(), work(), kFrames, 0, 245);
  EXPECT_EQ(plain->portDepth, -956.0);
  EXPECT_EQ(plain->oscMod1->Frequency(), MFrequency::Frequency(6000 - 1200));

  // Phase-modulated voice: one step per sample.
  auto pm = NewMChannel();
  pm->NoteOn(60, 100);
  pm->SetInput(1, 0);
  pm->SetPortamento(-1200, 1200.0);
  pm->Samples(stereo.data(), work(), kFrames, 0, 245);
  EXPECT_EQ(pm->portDepth, -955.0);
  EXPECT_EQ(pm->oscMod1->Frequency(), MFrequency::Frequency(6000 - 956));
}

TEST_F(MChannelTest, GlideEndsAndResetsThePitch) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  ch->SetPortamento(100, 1000.0);  // -0.1 cents per sample: still gliding after a chunk
  ch->Samples(stereo.data(), work(), kFrames, 0, 245);
  EXPECT_EQ(ch->portDepth, 100.0 + 244 * -0.1);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6100));

  ch->SetPortamento(100, 200.0);  // -0.5 per sample: passes 0 within the chunk
  ch->Samples(stereo.data(), work(), kFrames, 0, 245);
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
    ch->Samples(stereo.data(), work(), kFrames, 0, 1);
    EXPECT_EQ(ch->portDepth, 0.0) << c.name;
    ch->Samples(stereo.data(), work(), kFrames, 1, 10);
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

TEST_F(MChannelTest, TypicalNoteIsPulseTimesEnvelopeTimesGainBitExact) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  constexpr std::int64_t kN = 2000;
  ch->Samples(stereo.data(), work(), kFrames, 0, kN);

  // Independent model: pulse of width 1/2 at note 60, the default envelope 1.
  auto env = NewMEnvelope(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0);
  env->TriggerEnvelope(false);
  const std::int64_t shift = static_cast<std::int64_t>(MFrequency::Frequency(6000) * 24347.0);
  std::int64_t phase = 0;
  const double gain = 100.0 / 127.0;
  for (std::int64_t i = 0; i < kN; ++i) {
    const double wave = phase < (1 << 29) ? 1.0 : -1.0;
    phase = (phase + shift) & 0x3FFFFFFF;
    const double mono = wave * (env->NextAmplitudeLinear() * gain);
    const double half = mono * 0.5 * 0.5;
    ASSERT_EQ(stereo[2 * i], half) << i;
    ASSERT_EQ(stereo[2 * i + 1], half) << i;
  }
  EXPECT_EQ(stereo[0], 0.25 * gain);
  EXPECT_EQ(stereo[2 * kN], 0.0);  // nothing beyond the range
}

TEST_F(MChannelTest, PanPositions) {
  struct Case {
    std::int64_t pan;
    double left, right;  // share of the mono signal
  };
  const Case cases[] = {{1, 0.5, 0.0}, {64, 0.25, 0.25}, {127, 0.0, 0.5}};
  for (const Case& c : cases) {
    auto ch = NewMChannel();
    ch->SetPan(c.pan);
    ch->NoteOn(60, 100);
    std::fill(stereo.begin(), stereo.end(), 0.0);
    ch->Samples(stereo.data(), work(), kFrames, 0, 300);
    for (std::int64_t i = 0; i < 300; ++i) {
      const double mono = work()[i];
      ASSERT_NE(mono, 0.0);
      if (c.pan == 64) {
        // 63/126 is not exactly 0.5: only close.
        ASSERT_DOUBLE_EQ(stereo[2 * i], mono * c.left) << c.pan << " " << i;
        ASSERT_DOUBLE_EQ(stereo[2 * i + 1], mono * c.right) << c.pan << " " << i;
      } else {
        ASSERT_EQ(stereo[2 * i], mono * c.left) << c.pan << " " << i;
        ASSERT_EQ(stereo[2 * i + 1], mono * c.right) << c.pan << " " << i;
      }
    }
  }
}

TEST_F(MChannelTest, RangeStopsAtEnd) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), 100, 10, 1000);
  EXPECT_EQ(stereo[2 * 9], 0.0);
  EXPECT_NE(stereo[2 * 10], 0.0);
  EXPECT_NE(stereo[2 * 99], 0.0);
  EXPECT_EQ(stereo[2 * 100], 0.0);
  EXPECT_EQ(stereo[2 * 100 + 1], 0.0);
}

TEST_F(MChannelTest, SineA5MeasuresItsTableFrequency) {
  auto ch = NewMChannel();
  ch->SetForm(0, 0);
  ch->NoteOn(69, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 44100);
  // Upward zero crossings, interpolated between frames.
  std::vector<double> crossings;
  for (std::int64_t i = 1; i < 44100; ++i) {
    const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
    if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  ASSERT_GT(crossings.size(), 400u);
  const double hz = static_cast<double>(crossings.size() - 1) * 44100.0 /
                    (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 10712680.0 * 44100.0 / kTwo30, 0.01);
  EXPECT_NEAR(hz, 439.984, 0.01);
}

// After the note has ended nothing reaches the mix, even when a formant or a
// resonant filter would still ring.
TEST_F(MChannelTest, EndedVoiceWithFormantOrFilterAddsNothing) {
  struct Case {
    const char* name;
    std::int64_t vowel, filterSwitch;
  };
  const Case cases[] = {{"formant", 0, 0}, {"two-pole", -1, 1}, {"ladder", -1, 2},
                        {"both", 2, -2}};
  for (const Case& c : cases) {
    auto ch = NewMChannel();
    ch->SetFormant(c.vowel);
    ch->SetLpfSwtAmt(c.filterSwitch, 0);
    ch->SetLpfFrqRes(80, 120);
    ch->NoteOn(60, 127);
    ch->Samples(stereo.data(), work(), kFrames, 0, 4000);
    ch->SetSoundOff();
    std::fill(stereo.begin(), stereo.end(), 0.0);
    ch->Samples(stereo.data(), work(), kFrames, 4000, 4000);
    for (std::int64_t i = 0; i < 2 * kFrames; ++i) ASSERT_EQ(stereo[i], 0.0) << c.name << " " << i;
  }
}

TEST_F(MChannelTest, EndedVoiceZeroesItsOverwritePipe) {
  auto ch = NewMChannel();
  ch->SetOutput(1, 1);
  double* pipe = voices.context.Pipe(1);
  std::fill(pipe, pipe + kFrames, 0.75);
  ch->Samples(stereo.data(), work(), kFrames, 100, 200);
  EXPECT_EQ(pipe[99], 0.75);
  for (std::int64_t i = 100; i < 300; ++i) ASSERT_EQ(pipe[i], 0.0) << i;
  EXPECT_EQ(pipe[300], 0.75);
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  // A playing voice renders straight into the pipe and not into the mix.
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 50);
  EXPECT_EQ(pipe[0], 100.0 / 127.0);
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  // ClearOutPipe does the same on request.
  ch->ClearOutPipe(40, 0, 1000);
  EXPECT_EQ(pipe[39], 0.0);
  EXPECT_NE(pipe[40], 0.0);
}

TEST_F(MChannelTest, AddModeAndRingModulationThroughPipes) {
  double* pipe0 = voices.context.Pipe(0);
  std::fill(pipe0, pipe0 + kFrames, 0.0);
  auto src = NewMChannel();
  src->SetOutput(2, 0);
  src->NoteOn(60, 100);
  src->Samples(stereo.data(), work(), kFrames, 0, 500);
  const std::vector<double> first(pipe0, pipe0 + 500);
  EXPECT_EQ(first[0], 100.0 / 127.0);
  src->Samples(stereo.data(), work(), kFrames, 0, 500);  // adds a second time
  for (std::int64_t i = 0; i < 500; ++i) ASSERT_EQ(pipe0[i], first[i] + work()[i]) << i;
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  auto plain = NewMChannel();
  plain->NoteOn(67, 100);
  std::vector<double> reference(2 * kFrames, 0.0);
  plain->Samples(reference.data(), work(), kFrames, 0, 500);

  auto ringed = NewMChannel();
  ringed->SetRing(4, 0);  // sensitivity 1.0
  ringed->NoteOn(67, 100);
  ringed->Samples(stereo.data(), work(), kFrames, 0, 500);
  for (std::int64_t i = 0; i < 500; ++i) {
    // Exact: the ringed voice is pipe x 1.0 x its own signal.
    ASSERT_DOUBLE_EQ(stereo[2 * i], pipe0[i] * reference[2 * i]) << i;
  }
  EXPECT_NE(pipe0[0], 0.0);
}

TEST_F(MChannelTest, PhaseModulationUsesWholeHertzAndSaturates) {
  auto ch = NewMChannel();
  ch->SetForm(0, 0);
  ch->SetInput(1, 0);
  double* pipe0 = voices.context.Pipe(0);
  std::fill(pipe0, pipe0 + kFrames, 0.0);
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 100);
  EXPECT_EQ(ch->oscMod1->Frequency(), 261.0);

  // Offsets far beyond the 64-bit range saturate instead of overflowing.
  for (std::int64_t sens : {34, 40, 64}) {
    auto loud = NewMChannel();
    loud->SetForm(0, 0);
    loud->SetInput(sens, 0);
    std::fill(pipe0, pipe0 + kFrames, 1.0e6);
    pipe0[1] = -1.0e6;
    pipe0[2] = NAN;
    loud->NoteOn(60, 100);
    loud->Samples(stereo.data(), work(), kFrames, 0, 100);
    for (std::int64_t i = 0; i < 100; ++i) {
      ASSERT_TRUE(std::isfinite(work()[i])) << sens;
      ASSERT_LE(std::fabs(work()[i]), 1.0) << sens;
    }
  }
}

TEST_F(MChannelTest, SyncOutMarksCyclesAndSyncInRestarts) {
  bool* sync = voices.context.SyncSource(0);
  auto master = NewMChannel();
  master->SetSync(1, 0);
  master->SetForm(1, 0);
  master->NoteOn(69, 100);
  master->Samples(stereo.data(), work(), kFrames, 0, 1000);
  std::int64_t pulses = 0;
  for (std::int64_t i = 0; i < 1000; ++i) pulses += sync[i] ? 1 : 0;
  EXPECT_EQ(pulses, (1000 * 10712680LL) >> 30);

  // The slave's saw restarts at each pulse: it must equal a saw rendered
  // with the same sync array, times the envelope and gain.
  auto slave = NewMChannel();
  slave->SetSync(2, 0);
  slave->SetForm(1, 0);
  slave->NoteOn(30, 127);
  std::fill(stereo.begin(), stereo.end(), 0.0);
  slave->Samples(stereo.data(), work(), kFrames, 0, 1000);
  auto saw = NewMOscSaw();
  saw->SetFrequency(MFrequency::Frequency(3000));
  std::vector<double> ref(1000);
  saw->SamplesWithSyncIn(ref.data(), sync, 0, 1000);
  const std::vector<double> gain = envelopeGain(1000, 1.0);
  for (std::int64_t i = 0; i < 1000; ++i) ASSERT_EQ(work()[i], ref[i] * gain[i]) << i;
}

// A sine LFO stepped the way a chunked channel steps it: one read per chunk,
// then the rest of the chunk skipped.
std::vector<double> chunkLfo(double hz, int chunks) {
  auto lfo = NewMOscSine();
  lfo->SetFrequency(hz);
  std::vector<double> v;
  for (int k = 0; k < chunks; ++k) {
    v.push_back(lfo->NextSample());
    lfo->AddPhase(MChannel::lfoDelta - 1);
  }
  return v;
}

TEST_F(MChannelTest, PitchLfoPerChunkWithDelayAndEnd) {
  auto make = [this](std::int64_t delay, std::int64_t time) {
    auto ch = NewMChannel();
    ch->SetLFOFMSF(-1, 0);  // sine, inverted
    ch->SetLFODPWD(600, 20.0);
    ch->SetLFODLTM(delay, time);
    ch->NoteOn(60, 100);
    return ch;
  };
  const std::vector<double> v = chunkLfo(20.0, 12);
  auto early = make(0, 0);
  for (int k = 0; k < 12; ++k) {
    early->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    const auto cents = static_cast<std::int64_t>(-1.0 * 600.0 * v[k]);
    ASSERT_EQ(early->oscMod1->Frequency(), MFrequency::Frequency(6000 + cents)) << k;
  }
  EXPECT_EQ(early->onCounter, 12 * 245);
  // Every note restarts the LFO.
  early->NoteOn(62, 100);
  for (int k = 0; k < 3; ++k) {
    early->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    const auto cents = static_cast<std::int64_t>(-1.0 * 600.0 * v[k]);
    ASSERT_EQ(early->oscMod1->Frequency(), MFrequency::Frequency(6200 + cents)) << k;
  }

  // Delayed by 1000 samples: no LFO before, then the same course from phase 0.
  auto late = make(1000, 0);
  late->Samples(stereo.data(), work(), kFrames, 0, 1000);
  EXPECT_EQ(late->oscMod1->Frequency(), MFrequency::Frequency(6000));
  EXPECT_EQ(late->onCounter, 1000);
  auto again = make(0, 0);
  for (int k = 0; k < 12; ++k) {
    late->Samples(stereo.data(), work(), kFrames, 1000 + 245 * k, 245);
    again->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    ASSERT_EQ(late->oscMod1->Frequency(), again->oscMod1->Frequency()) << k;
  }

  // Stopped at sample 500: chunks starting at 0 and 245 modulate, 490 too
  // (the gate is read at the chunk start), 735 no longer.
  auto brief = make(0, 500);
  for (int k = 0; k < 4; ++k) brief->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
  EXPECT_EQ(brief->oscMod1->Frequency(), MFrequency::Frequency(6000));
}

TEST_F(MChannelTest, WidthLfoMovesTheDutyAndOnlyCutsBelowZero) {
  auto ch = NewMChannel();
  ch->SetLFOFMSF(1, 0);
  ch->SetLFODPWD(100, 50.0);
  ch->SetLFOTarget(3);
  ch->NoteOn(60, 100);
  const std::vector<double> v = chunkLfo(50.0, 16);
  bool above = false, cut = false;
  for (int k = 0; k < 16; ++k) {
    ch->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    const double w = std::max(0.0, 0.5 + 1.0 * v[k]);
    above = above || w > 1.0;
    cut = cut || w == 0.0;
    ASSERT_EQ(pulse(*ch)->pwm, static_cast<std::int64_t>(w * kTwo30)) << k;
  }
  EXPECT_TRUE(above);
  EXPECT_TRUE(cut);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000));
}

TEST_F(MChannelTest, AmplitudeAndPanLfoPerSample) {
  auto plain = NewMChannel();
  plain->NoteOn(60, 100);
  std::vector<double> reference(2 * kFrames, 0.0);
  plain->Samples(reference.data(), work(), kFrames, 0, 1000);
  const std::vector<double> mono(work(), work() + 1000);

  auto lfo = NewMOscSine();
  lfo->SetFrequency(30.0);
  std::vector<double> v(1000);
  for (auto& x : v) x = lfo->NextSample();

  auto amp = NewMChannel();
  amp->SetLFOFMSF(1, 0);
  amp->SetLFODPWD(254, 30.0);  // k = 2: the gain dips below 0 and is cut there
  amp->SetLFOTarget(1);
  amp->NoteOn(60, 100);
  amp->Samples(stereo.data(), work(), kFrames, 0, 1000);
  for (std::int64_t i = 0; i < 1000; ++i) {
    const double g = std::max(0.0, 254.0 / 127.0 * v[i] + 1.0);
    ASSERT_EQ(work()[i], mono[i] * g) << i;
  }
  EXPECT_EQ(amp->onCounter, 1000);

  auto panned = NewMChannel();
  panned->SetLFOFMSF(1, 0);
  panned->SetLFODPWD(127, 30.0);
  panned->SetLFOTarget(5);
  panned->SetLFODLTM(500, 0);  // the pan LFO ignores delay
  panned->NoteOn(60, 100);
  std::fill(stereo.begin(), stereo.end(), 0.0);
  panned->Samples(stereo.data(), work(), kFrames, 0, 1000);
  for (std::int64_t i = 0; i < 1000; ++i) {
    const double h = std::clamp(v[i] * (127.0 * (1.0 / 127.0)) + 0.5, 0.0, 1.0);
    const double s = mono[i] * 0.5;
    ASSERT_EQ(stereo[2 * i], s - h * s) << i;
    ASSERT_EQ(stereo[2 * i + 1], h * s) << i;
  }
  EXPECT_EQ(panned->onCounter, 0);
}

TEST_F(MChannelTest, FilterLfoSetsTheCutoffPerChunk) {
  auto dry = NewMChannel();
  dry->NoteOn(60, 100);
  std::vector<double> scratch(2 * kFrames, 0.0);
  dry->Samples(scratch.data(), work(), kFrames, 0, 2450);
  std::vector<double> expected(work(), work() + 2450);

  auto ch = NewMChannel();
  ch->SetLpfSwtAmt(1, 20);
  ch->SetLpfFrqRes(60, 90);
  ch->SetLFOFMSF(1, 0);
  ch->SetLFODPWD(9000, 10.0);  // swings the cutoff past both limits
  ch->SetLFOTarget(2);
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 2450);

  MFilter filter;
  filter.SetSwitch(1);
  auto env2 = NewMEnvelope(0.0, 30.0 / 127.0, 0.0, 1.0);
  env2->TriggerEnvelope(true);
  const std::vector<double> v = chunkLfo(10.0, 10);
  for (int k = 0; k < 10; ++k) {
    const std::int64_t cutoff =
        std::clamp<std::int64_t>(6000 + static_cast<std::int64_t>(v[k] * 9000.0), 0, 12700);
    filter.Run(expected.data(), 245 * k, 245 * (k + 1), *env2, cutoff, 2000.0,
               90 * 0.007874015748031496, MFrequency::Frequency(6000));
  }
  for (std::int64_t i = 0; i < 2450; ++i) ASSERT_EQ(work()[i], expected[i]) << i;
  EXPECT_EQ(ch->onCounter, 2450);
}

TEST_F(MChannelTest, LfoOfZeroWidthHoldsItsResetPhase) {
  auto ch = NewMChannel();
  ch->SetLFOFMSF(2, 0);  // saw: starts at -1, so a frozen LFO shows
  ch->SetLFODPWD(300, INFINITY);
  ch->NoteOn(60, 100);
  EXPECT_EQ(ch->oscMod2->Frequency(), 0.0);
  for (int k = 0; k < 5; ++k) {
    ch->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    ASSERT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000 - 300)) << k;
  }
}

TEST_F(MChannelTest, LfoFormsAndDisconnect) {
  auto ch = NewMChannel();
  ch->SetLFODPWD(10, 5.0);
  EXPECT_TRUE(ch->osc2Connect);
  ch->SetLFOFMSF(-3, 1);
  EXPECT_EQ(ch->oscSet2->Form(), 2);
  EXPECT_EQ(ch->osc2Sign, -1.0);
  EXPECT_TRUE(ch->osc2Connect);
  ch->SetLFOFMSF(16, 0);
  EXPECT_FALSE(ch->osc2Connect);
  ch->SetLFODPWD(0, 5.0);
  EXPECT_FALSE(ch->osc2Connect);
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
  ch->NoteOnWithId(64, 90, 7);
  ch->Reset();

  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_EQ(ch->oscSet1->Form(), 0);
  EXPECT_EQ(ch->voiceid, 0);
  EXPECT_EQ(ch->detune, 0);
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
  EXPECT_EQ(ch->lastFreqNo, 4800);
}

TEST_F(MChannelTest, CloseReleasesAndSwitchesTheFilterOff) {
  auto ch = NewMChannel();
  ch->SetLpfSwtAmt(1, 0);
  ch->NoteOn(60, 100);
  ch->Close();
  EXPECT_TRUE(ch->envelope1.IsReleasing());
  EXPECT_EQ(ch->filter.sw, 0);
  EXPECT_EQ(ch->filterConnect, 1);  // kept: a later SetLpfSwtAmt(1) is ignored
}

TEST_F(MChannelTest, FmVoicePlaysWhileItsChipKeyIsOn) {
  auto ch = NewMChannel();
  ch->SetForm(14, 0);
  EXPECT_FALSE(ch->IsPlaying());
  ch->NoteOn(60, 100);
  EXPECT_TRUE(ch->IsPlaying());
  EXPECT_EQ(ch->VoiceCount(), 1);
  ch->Samples(stereo.data(), work(), kFrames, 0, 2000);
  double energy = 0.0;
  for (std::int64_t i = 0; i < 2000; ++i) energy += work()[i] * work()[i];
  EXPECT_GT(energy, 0.0);
  ch->NoteOff(60);
  ch->SetSoundOff();  // the envelopes do not decide for FM: the chip releases
  EXPECT_TRUE(ch->IsPlaying());
  std::int64_t frames = 0;
  while (ch->IsPlaying() && frames < 10 * 44100) {
    ch->Samples(stereo.data(), work(), kFrames, 0, 4410);
    frames += 4410;
  }
  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_GT(frames, 0);
}

TEST_F(MChannelTest, HardwareLfoWritesTheChipRegisters) {
  auto ch = NewMChannel();
  // waveform 2, frequency 200, PMD 100, AMD 37, PMS 5, AMS 1
  const std::int64_t data = (2LL << 27) | (200LL << 19) | (100LL << 12) | (37LL << 5) | (5 << 2) | 1;
  ch->SetHwLfo(data);
  auto* fm = static_cast<MOscOPM*>(ch->oscSet1->Mod(14))->Fm();
  EXPECT_EQ(fm->lfowaveform, 2);
  EXPECT_EQ(fm->lfofreq, 200);
  EXPECT_EQ(fm->pmd, 100);
  EXPECT_EQ(fm->amd, 37);
}

}  // namespace
}  // namespace orvello

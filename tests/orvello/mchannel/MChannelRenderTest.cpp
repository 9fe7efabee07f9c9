// Tests of one voice rendering: the note, pan, pipes, sync, LFOs and the FM voice.
#include "orvello/mchannel/MChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ChannelFixture.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfilter/MFilter.h"
#include "orvello/mfrequency/MFrequency.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"
#include "orvello/moscmod/moscsaw/MOscSaw.h"
#include "orvello/moscmod/moscsine/MOscSine.h"

namespace orvello {
namespace {

using testsupport::kFrames;
using testsupport::kTwo30;

// Renders single voices into the shared stereo buffer and scratch lane, then compares the samples
// with a model built from the same oscillators, envelopes and filters, or with a second voice.
// After a render, work() holds the voice's mono signal before pan, which lets many tests check it
// without the pan arithmetic. Pipes and sync sources belong to the fixture's context, so voices in
// one test meet there, and a writer has to render its frames before a reader does. Tests that
// compare the mix after an earlier render clear stereo first. Exact comparisons repeat the voice's
// order of multiplication, since another grouping could round differently.
class MChannelRenderTest : public testsupport::ChannelFixture {};

// The comparison is bit exact, so the model multiplies envelope by gain first and the wave after
// that.
TEST_F(MChannelRenderTest, TypicalNoteIsPulseTimesEnvelopeTimesGainBitExact) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  constexpr std::int64_t kN = 2000;
  ch->Samples(stereo.data(), work(), kFrames, 0, kN);

  // Independent model: pulse of width 1/2 at note 60, the default envelope 1.
  auto env = NewMEnvelope(0.0, 60.0 / 127.0, 30.0 / 127.0, 1.0 / 127.0);
  env->TriggerEnvelope(false);
  // A cycle is 2^30 phase units, and 2^30 / 44100 is about 24347.9, cut here to 24347 units per
  // hertz. The product is cut to a whole step too, so the pitch comes out slightly flat.
  const std::int64_t shift = static_cast<std::int64_t>(MFrequency::Frequency(6000) * 24347.0);
  std::int64_t phase = 0;
  const double gain = 100.0 / 127.0;
  for (std::int64_t i = 0; i < kN; ++i) {
    // The first half of the cycle, below 2^29, is the high half of a pulse of width 1/2.
    const double wave = phase < (1 << 29) ? 1.0 : -1.0;
    // The sample is read before the phase moves, so frame 0 plays phase 0. The mask wraps the
    // phase at 2^30.
    phase = (phase + shift) & 0x3FFFFFFF;
    const double mono = wave * (env->NextAmplitudeLinear() * gain);
    // One 0.5 is the centre pan's share, the other the factor the mix applies at any of the pan
    // positions tested below.
    const double half = mono * 0.5 * 0.5;
    ASSERT_EQ(stereo[2 * i], half) << i;
    ASSERT_EQ(stereo[2 * i + 1], half) << i;
  }
  // On frame 0 the wave and the envelope are both 1, which leaves 0.25 * 100/127, about 0.197.
  EXPECT_EQ(stereo[0], 0.25 * gain);
  EXPECT_EQ(stereo[2 * kN], 0.0);  // nothing beyond the range
}

// Pan 1 is hard left and 127 hard right. A hard-panned side gets half the mono signal, and the
// centre splits that half into two quarters.
TEST_F(MChannelRenderTest, PanPositions) {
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
      // The scratch lane still holds the mono signal that was just panned, so the shares can be
      // checked without modelling the voice.
      const double mono = work()[i];
      // A silent voice would satisfy the share checks below, so silence is ruled out first.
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

TEST_F(MChannelRenderTest, RangeStopsAtEnd) {
  auto ch = NewMChannel();
  ch->NoteOn(60, 100);
  // The third argument is the end of the buffer, the fourth the start and the last the length.
  // Asking for 1000 frames from 10 with an end at 100 renders frames 10 to 99 only.
  ch->Samples(stereo.data(), work(), 100, 10, 1000);
  EXPECT_EQ(stereo[2 * 9], 0.0);
  EXPECT_NE(stereo[2 * 10], 0.0);
  EXPECT_NE(stereo[2 * 99], 0.0);
  // stereo is longer than the stated end, so a write past frame 99 would show here instead of
  // leaving the buffer.
  EXPECT_EQ(stereo[2 * 100], 0.0);
  EXPECT_EQ(stereo[2 * 100 + 1], 0.0);
}

TEST_F(MChannelRenderTest, SineA5MeasuresItsTableFrequency) {
  auto ch = NewMChannel();
  ch->SetForm(0, 0);
  ch->NoteOn(69, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 44100);
  // Upward zero crossings, interpolated between frames.
  std::vector<double> crossings;
  for (std::int64_t i = 1; i < 44100; ++i) {
    const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
    // The line from a to b crosses zero at a / (a - b) of the way: a = -1 and b = 3 give 0.25 of a
    // frame after i - 1.
    if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  ASSERT_GT(crossings.size(), 400u);
  // N crossings enclose N - 1 whole cycles. Measuring from the first crossing to the last leaves
  // out the partial cycles at both ends.
  const double hz = static_cast<double>(crossings.size() - 1) * 44100.0 /
                    (crossings.back() - crossings.front());
  // The step is 440 * 24347 = 10712680 units per frame. Over a cycle of 2^30 that is 439.984 Hz,
  // not 440, because the units per hertz were cut to a whole number.
  EXPECT_NEAR(hz, 10712680.0 * 44100.0 / kTwo30, 0.01);
  EXPECT_NEAR(hz, 439.984, 0.01);
}

// After the note has ended nothing reaches the mix, even when a formant or a
// resonant filter would still ring.
TEST_F(MChannelRenderTest, EndedVoiceWithFormantOrFilterAddsNothing) {
  // A vowel of -1 leaves the formant off and a filter switch of 0 leaves the filter off, so the
  // first three rows test one stage alone and the last tests both.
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
    // The loud first stretch fills the formant's and filter's memories, so there is something left
    // to ring when the sound is cut.
    ch->Samples(stereo.data(), work(), kFrames, 0, 4000);
    // This ends the envelopes at once, with no release, so the next render starts with a voice
    // that has already ended.
    ch->SetSoundOff();
    std::fill(stereo.begin(), stereo.end(), 0.0);
    ch->Samples(stereo.data(), work(), kFrames, 4000, 4000);
    for (std::int64_t i = 0; i < 2 * kFrames; ++i) ASSERT_EQ(stereo[i], 0.0) << c.name << " " << i;
  }
}

// The voice has not had a note yet. In overwrite mode it must still write zeros, or readers of the
// pipe would get the old contents again.
TEST_F(MChannelRenderTest, EndedVoiceZeroesItsOverwritePipe) {
  auto ch = NewMChannel();
  ch->SetOutput(1, 1);
  double* pipe = voices.context.Pipe(1);
  // The 0.75 marks frames the voice has not touched. Only frames 100 to 299 may lose it.
  std::fill(pipe, pipe + kFrames, 0.75);
  ch->Samples(stereo.data(), work(), kFrames, 100, 200);
  EXPECT_EQ(pipe[99], 0.75);
  for (std::int64_t i = 100; i < 300; ++i) ASSERT_EQ(pipe[i], 0.0) << i;
  EXPECT_EQ(pipe[300], 0.75);
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  // A playing voice renders straight into the pipe and not into the mix.
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 50);
  // The pipe takes the mono signal before pan, so the value is the full gain and not the quarter
  // that the mix gets.
  EXPECT_EQ(pipe[0], 100.0 / 127.0);
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  // ClearOutPipe does the same on request.
  ch->ClearOutPipe(40, 0, 1000);
  EXPECT_EQ(pipe[39], 0.0);
  EXPECT_NE(pipe[40], 0.0);
}

TEST_F(MChannelRenderTest, AddModeAndRingModulationThroughPipes) {
  double* pipe0 = voices.context.Pipe(0);
  std::fill(pipe0, pipe0 + kFrames, 0.0);
  auto src = NewMChannel();
  // Mode 2 adds to what pipe 0 already holds, where mode 1 replaces it.
  src->SetOutput(2, 0);
  src->NoteOn(60, 100);
  src->Samples(stereo.data(), work(), kFrames, 0, 500);
  const std::vector<double> first(pipe0, pipe0 + 500);
  EXPECT_EQ(first[0], 100.0 / 127.0);
  src->Samples(stereo.data(), work(), kFrames, 0, 500);  // adds a second time
  // The second render goes on from the phase and envelope the first one left, so work() is not a
  // copy of first. The pipe must hold the sum of the two.
  for (std::int64_t i = 0; i < 500; ++i) ASSERT_EQ(pipe0[i], first[i] + work()[i]) << i;
  for (double s : stereo) ASSERT_EQ(s, 0.0);

  auto plain = NewMChannel();
  plain->NoteOn(67, 100);
  std::vector<double> reference(2 * kFrames, 0.0);
  plain->Samples(reference.data(), work(), kFrames, 0, 500);

  // The ringed voice plays the same note and velocity as the plain one, so the pipe factor is the
  // only difference between them.
  auto ringed = NewMChannel();
  ringed->SetRing(4, 0);  // sensitivity 1.0
  ringed->NoteOn(67, 100);
  ringed->Samples(stereo.data(), work(), kFrames, 0, 500);
  for (std::int64_t i = 0; i < 500; ++i) {
    // Exact: the ringed voice is pipe x 1.0 x its own signal.
    ASSERT_DOUBLE_EQ(stereo[2 * i], pipe0[i] * reference[2 * i]) << i;
  }
  // With a silent pipe both sides of the comparison would be zero, so the pipe is shown to hold a
  // signal.
  EXPECT_NE(pipe0[0], 0.0);
}

TEST_F(MChannelRenderTest, PhaseModulationUsesWholeHertzAndSaturates) {
  auto ch = NewMChannel();
  ch->SetForm(0, 0);
  ch->SetInput(1, 0);
  double* pipe0 = voices.context.Pipe(0);
  std::fill(pipe0, pipe0 + kFrames, 0.0);
  ch->NoteOn(60, 100);
  ch->Samples(stereo.data(), work(), kFrames, 0, 100);
  // Note 60 is about 261.63 Hz. With an input pipe connected the oscillator runs at the whole
  // hertz below, even while the pipe is silent.
  EXPECT_EQ(ch->oscMod1->Frequency(), 261.0);

  // Offsets far beyond the 64-bit range saturate instead of overflowing.
  for (std::int64_t sens : {34, 40, 64}) {
    auto loud = NewMChannel();
    loud->SetForm(0, 0);
    loud->SetInput(sens, 0);
    std::fill(pipe0, pipe0 + kFrames, 1.0e6);
    // One negative value and one NaN test the lower limit and the case that no comparison against
    // a limit catches. Converting either to an integer unchecked is undefined in C++.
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

TEST_F(MChannelRenderTest, SyncOutMarksCyclesAndSyncInRestarts) {
  bool* sync = voices.context.SyncSource(0);
  auto master = NewMChannel();
  // Mode 1 makes this voice write its cycle marks to source 0. It has to render before the slave,
  // which reads the marks of the same frames.
  master->SetSync(1, 0);
  master->SetForm(1, 0);
  master->NoteOn(69, 100);
  master->Samples(stereo.data(), work(), kFrames, 0, 1000);
  std::int64_t pulses = 0;
  for (std::int64_t i = 0; i < 1000; ++i) pulses += sync[i] ? 1 : 0;
  // A mark falls where the phase wraps, and the start of the note is not counted: 1000 * 10712680
  // / 2^30 is 9.98, so 9 marks.
  EXPECT_EQ(pulses, (1000 * 10712680LL) >> 30);

  // The slave's saw restarts at each pulse: it must equal a saw rendered
  // with the same sync array, times the envelope and gain.
  auto slave = NewMChannel();
  slave->SetSync(2, 0);
  slave->SetForm(1, 0);
  // Velocity 127 makes the gain 1.0, which is the value passed to envelopeGain below.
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
    // NextSample has already moved the phase by one frame, so skipping lfoDelta - 1 more makes one
    // whole chunk.
    lfo->AddPhase(MChannel::lfoDelta - 1);
  }
  return v;
}

TEST_F(MChannelRenderTest, PitchLfoPerChunkWithDelayAndEnd) {
  // The delay and time count frames from the start of the note. A time of 0 sets no end.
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
    // Each call covers exactly one chunk of 245 frames, so the frequency read afterwards is the
    // one set from that chunk's single LFO value.
    early->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    // The offset is cut toward zero to whole cents before it is added: an LFO value of 0.5 gives
    // -300, and so pitch 5700.
    const auto cents = static_cast<std::int64_t>(-1.0 * 600.0 * v[k]);
    ASSERT_EQ(early->oscMod1->Frequency(), MFrequency::Frequency(6000 + cents)) << k;
  }
  // The counter runs on across calls, which keeps the delay and end right however a note is split
  // into renders.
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
    // The place in the buffer differs between the two voices by the delay. Only the frames since
    // each LFO began may matter.
    late->Samples(stereo.data(), work(), kFrames, 1000 + 245 * k, 245);
    again->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    ASSERT_EQ(late->oscMod1->Frequency(), again->oscMod1->Frequency()) << k;
  }

  // Stopped at sample 500: chunks starting at 0 and 245 modulate, 490 too
  // (the gate is read at the chunk start), 735 no longer.
  auto brief = make(0, 500);
  for (int k = 0; k < 4; ++k) brief->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
  // Once the LFO has stopped, the note's own pitch comes back instead of the last offset staying
  // on.
  EXPECT_EQ(brief->oscMod1->Frequency(), MFrequency::Frequency(6000));
}

TEST_F(MChannelRenderTest, WidthLfoMovesTheDutyAndOnlyCutsBelowZero) {
  auto ch = NewMChannel();
  ch->SetLFOFMSF(1, 0);
  ch->SetLFODPWD(100, 50.0);
  ch->SetLFOTarget(3);
  ch->NoteOn(60, 100);
  const std::vector<double> v = chunkLfo(50.0, 16);
  bool above = false, cut = false;
  for (int k = 0; k < 16; ++k) {
    ch->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    // A depth of 100 swings the width by a full 1.0 around 0.5. An LFO value of 0.6 gives 1.1,
    // which is kept, and -0.6 gives -0.1, which becomes 0.
    const double w = std::max(0.0, 0.5 + 1.0 * v[k]);
    above = above || w > 1.0;
    cut = cut || w == 0.0;
    // The width is stored in phase units, so 0.5 becomes 2^29. It is read once per chunk, as the
    // pitch LFO is.
    ASSERT_EQ(pulse(*ch)->pwm, static_cast<std::int64_t>(w * kTwo30)) << k;
  }
  // These two flags show that the swing really passed both limits, so the one-sided cut was put to
  // the test.
  EXPECT_TRUE(above);
  EXPECT_TRUE(cut);
  EXPECT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000));
}

TEST_F(MChannelRenderTest, AmplitudeAndPanLfoPerSample) {
  auto plain = NewMChannel();
  plain->NoteOn(60, 100);
  std::vector<double> reference(2 * kFrames, 0.0);
  plain->Samples(reference.data(), work(), kFrames, 0, 1000);
  // The next voice renders into the same scratch lane, so the plain signal is copied out first.
  const std::vector<double> mono(work(), work() + 1000);

  auto lfo = NewMOscSine();
  lfo->SetFrequency(30.0);
  std::vector<double> v(1000);
  // Amplitude and pan read the LFO on each frame, so this reference steps it without the chunk
  // skip.
  for (auto& x : v) x = lfo->NextSample();

  auto amp = NewMChannel();
  amp->SetLFOFMSF(1, 0);
  amp->SetLFODPWD(254, 30.0);  // k = 2: the gain dips below 0 and is cut there
  amp->SetLFOTarget(1);
  amp->NoteOn(60, 100);
  amp->Samples(stereo.data(), work(), kFrames, 0, 1000);
  for (std::int64_t i = 0; i < 1000; ++i) {
    // With k = 2 the gain is 2v + 1: v = 1 gives 3, v = -0.5 gives 0, and anything lower is cut to
    // 0 instead of inverting the wave.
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
    // The clamped value is the right side's share: v = 0.25 gives 0.75, and v beyond 0.5 either
    // way is hard right or hard left. The factor 127 * (1/127) is kept as written to round as the
    // voice does.
    const double h = std::clamp(v[i] * (127.0 * (1.0 / 127.0)) + 0.5, 0.0, 1.0);
    const double s = mono[i] * 0.5;
    // The left side is what remains of s after the right share is taken, not a product of its own,
    // and rounds accordingly.
    ASSERT_EQ(stereo[2 * i], s - h * s) << i;
    ASSERT_EQ(stereo[2 * i + 1], h * s) << i;
  }
  // The pan LFO does not move the delay counter, unlike the amplitude LFO above.
  EXPECT_EQ(panned->onCounter, 0);
}

TEST_F(MChannelRenderTest, FilterLfoSetsTheCutoffPerChunk) {
  auto dry = NewMChannel();
  dry->NoteOn(60, 100);
  std::vector<double> scratch(2 * kFrames, 0.0);
  dry->Samples(scratch.data(), work(), kFrames, 0, 2450);
  // A voice without a filter gives the signal that the reference filter works on, copied before
  // the scratch lane is used again.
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
    // The LFO offset is cut to whole cents before the clamp: v = 1 gives 15000, held at 12700, and
    // v = -1 gives -3000, held at 0.
    const std::int64_t cutoff =
        std::clamp<std::int64_t>(6000 + static_cast<std::int64_t>(v[k] * 9000.0), 0, 12700);
    // The filter works in place on one chunk at a time. The same filter and envelope serve all ten
    // chunks, because their state has to carry over as it does inside the voice. The 2000.0 is the
    // amount of 20 in cents.
    filter.Run(expected.data(), 245 * k, 245 * (k + 1), *env2, cutoff, 2000.0,
               90 * 0.007874015748031496, MFrequency::Frequency(6000));
  }
  for (std::int64_t i = 0; i < 2450; ++i) ASSERT_EQ(work()[i], expected[i]) << i;
  EXPECT_EQ(ch->onCounter, 2450);
}

TEST_F(MChannelRenderTest, LfoOfZeroWidthHoldsItsResetPhase) {
  auto ch = NewMChannel();
  ch->SetLFOFMSF(2, 0);  // saw: starts at -1, so a frozen LFO shows
  ch->SetLFODPWD(300, INFINITY);
  ch->NoteOn(60, 100);
  // An infinite rate is turned into 0 Hz, so the LFO still applies but its phase stands still.
  EXPECT_EQ(ch->oscMod2->Frequency(), 0.0);
  for (int k = 0; k < 5; ++k) {
    ch->Samples(stereo.data(), work(), kFrames, 245 * k, 245);
    // The saw stays at -1, so a depth of 300 holds the pitch at 5700 through the five chunks.
    ASSERT_EQ(ch->oscMod1->Frequency(), MFrequency::Frequency(6000 - 300)) << k;
  }
}

TEST_F(MChannelRenderTest, LfoFormsAndDisconnect) {
  auto ch = NewMChannel();
  ch->SetLFODPWD(10, 5.0);
  EXPECT_TRUE(ch->osc2Connect);
  // The LFO's form number counts from 1 and its sign sets the direction: -3 selects form 2 with
  // the output inverted.
  ch->SetLFOFMSF(-3, 1);
  EXPECT_EQ(ch->oscSet2->Form(), 2);
  EXPECT_EQ(ch->osc2Sign, -1.0);
  EXPECT_TRUE(ch->osc2Connect);
  // Number 16 would be form 15, one past the FM voice at 14, so the LFO is disconnected.
  ch->SetLFOFMSF(16, 0);
  EXPECT_FALSE(ch->osc2Connect);
  ch->SetLFODPWD(0, 5.0);
  EXPECT_FALSE(ch->osc2Connect);
}

TEST_F(MChannelRenderTest, FmVoicePlaysWhileItsChipKeyIsOn) {
  auto ch = NewMChannel();
  ch->SetForm(14, 0);
  // Selecting the FM form starts nothing. The voice counts as playing only once a note turns the
  // chip's key on.
  EXPECT_FALSE(ch->IsPlaying());
  ch->NoteOn(60, 100);
  EXPECT_TRUE(ch->IsPlaying());
  ch->Samples(stereo.data(), work(), kFrames, 0, 2000);
  double energy = 0.0;
  for (std::int64_t i = 0; i < 2000; ++i) energy += work()[i] * work()[i];
  EXPECT_GT(energy, 0.0);
  ch->NoteOff(60);
  ch->SetSoundOff();  // the envelopes do not decide for FM: the chip releases
  EXPECT_TRUE(ch->IsPlaying());
  std::int64_t frames = 0;
  // The limit of ten seconds of frames stops the loop if the chip's release does not end, and the
  // check after it then fails.
  while (ch->IsPlaying() && frames < 10 * 44100) {
    ch->Samples(stereo.data(), work(), kFrames, 0, 4410);
    frames += 4410;
  }
  EXPECT_FALSE(ch->IsPlaying());
  EXPECT_GT(frames, 0);
}

// A voice rendered into a window (lanes that hold a slice from its origin,
// with a scratch of that slice alone) makes the same frames, pipe and sync
// marks as one rendered from frame 0 with a scratch of the whole buffer: a
// writer into a pipe, a sync source, a reader of the pipe's phase and a
// ringed voice synced to the source, in calls that split the windows.
TEST(MChannelWindow, AWindowFromItsOriginRendersAsFromFrameZero) {
  constexpr std::int64_t kWindow = 3000;
  constexpr std::int64_t kLength = 5 * kWindow;
  // Each twin has its own context, so the two chains cannot hear each other's pipes or sync marks.
  struct Twin {
    testsupport::Voices voices{kLength, 1, 1};
    std::vector<std::unique_ptr<MChannel>> chain;
    Twin() {
      // The order of the chain matters: voices 0 and 1 fill the pipe and the sync source that
      // voices 2 and 3 read for the same frames.
      for (int i = 0; i < 4; ++i) chain.push_back(NewMChannel(voices.context));
      chain[0]->SetForm(1, 0);
      chain[0]->SetOutput(1, 0);  // into pipe 0 alone
      chain[1]->SetForm(1, 0);
      chain[1]->SetSync(1, 0);   // marks sync source 0
      chain[2]->SetInput(3, 0);  // pipe 0 moves its phase
      chain[3]->SetForm(1, 0);
      chain[3]->SetSync(2, 0);
      chain[3]->SetRing(4, 0);
      for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i]->NoteOn(57 + 5 * static_cast<int>(i), 100);
      }
    }
  };
  Twin whole;
  Twin windowed;
  std::vector<double> wholeMix(2 * kLength, 0.0);
  std::vector<double> windowedMix(2 * kLength, 0.0);
  for (std::int64_t origin = 0; origin < kLength; origin += kWindow) {
    std::vector<double> lane(2 * kWindow, 0.0);
    std::vector<double> scratch(kWindow);  // the window alone: a sanitizer build sees an overrun
    for (const auto& [from, to] :
         {std::pair{origin, origin + 1234}, std::pair{origin + 1234, origin + kWindow}}) {
      for (std::size_t i = 0; i < whole.chain.size(); ++i) {
        whole.chain[i]->Samples(wholeMix.data(), whole.voices.work.data(), kLength, from,
                                to - from);
        // Start and end stay absolute frames. The origin shifts only the lane and the scratch,
        // while pipes and sync sources keep their absolute places.
        windowed.chain[i]->SamplesFrom(lane.data(), origin, scratch.data(), kLength, from,
                                       to - from);
      }
    }
    std::copy(lane.begin(), lane.end(), windowedMix.begin() + 2 * origin);
  }
  const double* wholePipe = whole.voices.context.Pipe(0);
  const double* windowedPipe = windowed.voices.context.Pipe(0);
  const bool* wholeSync = whole.voices.context.SyncSource(0);
  const bool* windowedSync = windowed.voices.context.SyncSource(0);
  std::int64_t marks = 0;
  for (std::int64_t f = 0; f < kLength; ++f) {
    const auto l = static_cast<std::size_t>(2 * f);
    // Comparing bytes is stricter than ==, which would take -0.0 for 0.0.
    ASSERT_EQ(std::memcmp(&wholeMix[l], &windowedMix[l], 2 * sizeof(double)), 0) << "frame " << f;
    ASSERT_EQ(std::memcmp(&wholePipe[f], &windowedPipe[f], sizeof(double)), 0)
        << "pipe, frame " << f;
    ASSERT_EQ(wholeSync[f], windowedSync[f]) << "sync, frame " << f;
    marks += wholeSync[f] ? 1 : 0;
  }
  // Silent pipes or missing marks would also compare equal, so both are shown to have been in use.
  EXPECT_GT(marks, 10);
  EXPECT_NE(wholePipe[kLength - 1], 0.0);
}

}  // namespace
}  // namespace orvello

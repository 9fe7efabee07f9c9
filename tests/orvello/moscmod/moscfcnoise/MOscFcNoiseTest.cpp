// Tests of the Famicom-style noise.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"

namespace orvello {
namespace {

// Clock units that pass in one frame. The register steps once each time a period, held in the
// frequency shift, has elapsed.
constexpr std::int64_t kFrame = 41558;
// Distance between bit 0 and the second bit fed back into the register; it alone separates long
// mode from short mode.
constexpr std::int64_t kLong = 1;
constexpr std::int64_t kShort = 6;

// The register step exactly as the sound chip description gives it.
double literalStep(std::int64_t& fcr, std::int64_t snz) {
  fcr = fcr >> 1;
  // The feedback uses the already shifted register, so the old bit 0 plays no part. A 16-bit value
  // has bit 15 free after the shift, which lets the or set it. From 0x4000 the shift gives 0x2000,
  // bits 0 and 1 are both clear, and the result is 0x2000 with output -1.
  fcr = fcr | (((fcr ^ (fcr >> snz)) & 1) << 15);
  return (fcr & 1) != 0 ? 1.0 : -1.0;
}

// A straightforward model of the module: one loop iteration per register
// clock, no shortcuts.
struct Literal {
  std::int64_t fcr = 0x4000;
  std::int64_t snz = kLong;
  double val = -1.0;
  std::int64_t phase = 0;
  std::int64_t freqShift = 4096;

  void advance(std::int64_t rem) {
    std::int64_t count = 0;
    double total = 0.0;
    // Compares the period with the new time alone, not with the phase added, and drops the old
    // phase at the first step. At period 4096 a frame makes ten steps and leaves 598. At period
    // 65536 the loop never runs for a plain frame, and time builds up in the phase below instead.
    while (rem >= freqShift) {
      phase = 0;
      total = total + literalStep(fcr, snz);
      rem = rem - freqShift;
      count = count + 1;
    }
    // Several steps in one call are averaged; with none the old value is held, and the division by
    // zero is avoided.
    if (count > 0) val = total / static_cast<double>(count);
    phase = phase + rem;
    // One more step is possible here. At period 65536 the second frame brings the phase to 83116,
    // which steps once and leaves 17580. This output replaces any average just computed.
    if (phase >= freqShift) {
      phase = phase - freqShift;
      val = literalStep(fcr, snz);
    }
  }
  double next() {
    // The value is read before time advances, so every frame outputs what the frame before it
    // produced.
    const double v = val;
    advance(kFrame);
    return v;
  }
  double nextOfs(std::int64_t ofs) {
    const double v = val;
    const std::int64_t f = fcr;
    const std::int64_t p = phase;
    // A trial run with the offset added to the frame's time. Register and phase are then put back
    // and the plain frame runs, so only val can carry the trial's result, and only if the plain
    // frame does not step and overwrite it.
    advance(kFrame + ofs);
    fcr = f;
    phase = p;
    next();
    return v;
  }
};

std::int64_t periodOf(std::int64_t fcr, std::int64_t snz) {
  // The first step fixes bit 0, so compare from there on.
  literalStep(fcr, snz);
  const std::int64_t start = fcr;
  // The loop needs no bound: after any step bit 15 equals bit 0 xor bit snz, so each such state
  // has exactly one predecessor of its kind and the sequence must return to its start.
  for (std::int64_t n = 1;; ++n) {
    literalStep(fcr, snz);
    if (fcr == start) return n;
  }
}

TEST(MOscFcNoiseTest, ConstructionGivesRegister4000ValueMinusOneAndShortestPeriod) {
  auto m = NewMOscFcNoise();
  EXPECT_EQ(m->fcr, 0x4000);
  EXPECT_EQ(m->snz, MOscFcNoise::kLongTap);
  EXPECT_EQ(m->FreqShift(), 4096);
  EXPECT_EQ(m->Frequency(), 440.0);
  EXPECT_EQ(m->NextSample(), -1.0);
}

TEST(MOscFcNoiseTest, PeriodIndexesAreClampedAndShiftedBy10Bits) {
  struct Case {
    std::int64_t n;
    std::int64_t freqShift;
  };
  // Entry 15 is 4068 * 1024 = 4165632, and indexes outside 0 to 15 take the nearest entry.
  const Case cases[] = {{0, 4 * 1024},     {-3, 4 * 1024}, {8, 202 * 1024},
                        {13, 1016 * 1024}, {15, 4165632},  {100, 4165632}};
  for (const Case& c : cases) {
    auto m = NewMOscFcNoise();
    m->SetNoteNo(c.n);
    EXPECT_EQ(m->FreqShift(), c.freqShift) << "note " << c.n;
    // Moves the period away first, so the value left by SetNoteNo cannot satisfy the next check
    // for the larger indexes.
    m->SetNoiseFreq(0);
    m->SetNoiseFreq(c.n);
    EXPECT_EQ(m->FreqShift(), c.freqShift) << "noise freq " << c.n;
  }
}

TEST(MOscFcNoiseTest, PeriodZeroClocksTenTimesAFrameAndAveragesTheOutputs) {
  auto m = NewMOscFcNoise();
  std::int64_t fcr = m->fcr;
  double held = -1.0;  // the value from construction shows in the first frame
  for (int frame = 0; frame < 50; ++frame) {
    EXPECT_EQ(m->NextSample(), held) << "frame " << frame;
    double total = 0.0;
    for (int k = 0; k < 10; ++k) total += literalStep(fcr, kLong);
    held = total / 10.0;
    EXPECT_EQ(m->val, held) << "frame " << frame;
    EXPECT_EQ(m->fcr, fcr);
    // 41558 - 40960 leaves 598 in the phase. The next frame starts counting from its own time
    // again, which is why every frame makes exactly ten steps.
    EXPECT_EQ(m->Phase(), kFrame - 10 * 4096);  // the remainder is not carried
  }
}

TEST(MOscFcNoiseTest, LongPeriodClocksAboutOnceEvery100FramesAndHoldsBetween) {
  auto m = NewMOscFcNoise();
  m->SetNoteNo(15);
  constexpr int kFrames = 3000;
  std::vector<double> out(kFrames);
  m->Samples(out.data(), 0, kFrames);
  int changes = 0;
  std::int64_t clocks = 0;
  std::int64_t fcr = 0x4000;
  double held = -1.0;
  std::int64_t phase = 0;
  for (int i = 0; i < kFrames; ++i) {
    // Checked before the phase moves, because a step made during frame i is first heard in frame i
    // + 1.
    EXPECT_EQ(out[static_cast<std::size_t>(i)], held) << "frame " << i;
    phase += kFrame;
    if (phase >= 4165632) {
      phase -= 4165632;
      const double v = literalStep(fcr, kLong);
      if (v != held) ++changes;
      held = v;
      ++clocks;
    }
  }
  EXPECT_EQ(clocks, 29);  // 3000 * 41558 / 4165632 = 29.9
  // Makes sure the 29 clocks produced some audible change, so that the comparison above was not
  // made against a constant.
  EXPECT_GT(changes, 0);
  EXPECT_EQ(m->fcr, fcr);
}

TEST(MOscFcNoiseTest, LongRegisterRepeatsAfter32767ClocksShortAfter93Or31) {
  // After a step, bit 15 follows from the others, leaving 15 free bits and 2^15 - 1 = 32767
  // nonzero states, all in one cycle.
  EXPECT_EQ(periodOf(0x4000, kLong), 32767);
  EXPECT_EQ(periodOf(0x1234, kLong), 32767);
  std::vector<std::int64_t> shortPeriods;
  // Odd starts add nothing, because the first shift discards bit 0. Zero is left out since it only
  // steps to itself and would report a period of 1.
  for (std::int64_t start = 2; start < 0x10000; start += 2) {
    const std::int64_t p = periodOf(start, kShort);
    if (p != 93) shortPeriods.push_back(p);
  }
  ASSERT_FALSE(shortPeriods.empty());
  for (const std::int64_t p : shortPeriods) EXPECT_EQ(p, 31);
  EXPECT_EQ(periodOf(0x4000, kShort), 93);
}

TEST(MOscFcNoiseTest, ClockMatchesStepByStepUpTo100000StepsInBothModes) {
  const std::int64_t starts[] = {0x4000, 0x8001, 0x1234, 0xFFFE, 0x0002, 0x7777};
  for (const std::int64_t snz : {kLong, kShort}) {
    for (const std::int64_t start : starts) {
      std::int64_t fcr = start;
      double total = 0.0;
      double last = 0.0;
      for (std::int64_t n = 1; n <= 100000; ++n) {
        last = literalStep(fcr, snz);
        total = total + last;
        // Every count near the small ones and the period lengths, then a
        // spread of larger counts.
        const bool probe = n <= 300 || (n % 31) <= 1 || (n % 93) <= 1 || (n % 32767) <= 1 ||
                           n % 997 == 0 || n == 100000;
        if (!probe) continue;
        // Every probe jumps from the original start over all n steps, while the reference moves
        // one step at a time, so an error in one jump cannot cancel or feed another.
        const MOscFcNoise::Run run =
            MOscFcNoise::Clock(start, snz, static_cast<unsigned __int128>(n));
        ASSERT_EQ(run.fcr, fcr) << "snz " << snz << " start " << start << " n " << n;
        // Sums of up to 100000 values of +1 or -1 are whole numbers that a double holds exactly,
        // so equality is the right test.
        ASSERT_EQ(run.total, total) << "snz " << snz << " start " << start << " n " << n;
        ASSERT_EQ(run.last, last) << "snz " << snz << " start " << start << " n " << n;
      }
    }
  }
}

TEST(MOscFcNoiseTest, OffsetFramesMatchTheLiteralLoopAcrossBothModes) {
  // Offsets up to 100000 register clocks at the shortest period, both signs,
  // mixed with plain frames and mode switches.
  const std::int64_t offsets[] = {0,        1,         -1,        4095,     4096,      -41558,
                                  -41559,   100000,    -100000,   3000000,  123456789, 409600000,
                                  -5000000, 409599999, 41558 * 7, 134217728};
  for (const std::int64_t period : {0, 3, 9}) {
    auto m = NewMOscFcNoise();
    m->SetNoiseFreq(period);
    Literal ref;
    ref.freqShift = m->FreqShift();
    int step = 0;
    for (int round = 0; round < 6; ++round) {
      if (round == 3) {
        // Switching halfway leaves the register where long mode brought it, in both the module and
        // the model.
        m->SetShortMode();
        ref.snz = kShort;
      }
      for (const std::int64_t ofs : offsets) {
        ASSERT_EQ(m->NextSampleOfs(ofs), ref.nextOfs(ofs)) << "step " << step << " ofs " << ofs;
        // The plain frame exposes the value the offset frame left behind.
        ASSERT_EQ(m->NextSample(), ref.next()) << "step " << step;
        ASSERT_EQ(m->fcr, ref.fcr);
        ASSERT_EQ(m->Phase(), ref.phase);
        ASSERT_EQ(m->val, ref.val);
        ++step;
      }
    }
  }
}

TEST(MOscFcNoiseTest, OffsetsNearTheIntegerLimitsFinishAndFollowThePeriod) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (const std::int64_t snz : {kLong, kShort}) {
    // A period longer than a frame, so that the real frame does not clock
    // and the trial's value shows.
    auto m = NewMOscFcNoise();
    m->SetNoteNo(15);
    if (snz == kShort) m->SetShortMode();
    const std::int64_t fcr = m->fcr;
    // The trial would clock (41558 + max) / 4165632 times: whole periods plus
    // a remainder, each period adding its own sum.
    const __int128 count = (static_cast<__int128>(kMax) + kFrame) / 4165632;
    const std::int64_t period = periodOf(fcr, snz);
    std::int64_t f = fcr;
    double periodSum = 0.0;
    for (std::int64_t i = 0; i < period; ++i) periodSum += literalStep(f, snz);
    // Bit 0 is ignored because the next shift discards it, so a register that differs only there
    // continues identically.
    ASSERT_EQ(f & ~std::int64_t{1}, fcr & ~std::int64_t{1});
    const auto rest = static_cast<std::int64_t>(count % period);
    double restSum = 0.0;
    f = fcr;
    for (std::int64_t i = 0; i < rest; ++i) restSum += literalStep(f, snz);
    // The average over all the trial's clocks: whole periods times the sum of one, plus the sum of
    // the remaining steps.
    const double expected =
        (static_cast<double>(count / period) * periodSum + restSum) / static_cast<double>(count);

    // The returned value is still the one from construction; the trial's average is what the next
    // frame would output.
    EXPECT_EQ(m->NextSampleOfs(kMax), -1.0);
    EXPECT_EQ(m->val, expected);
    // The real frame did not reach a clock: register and phase as before.
    EXPECT_EQ(m->fcr, fcr);
    // The trial's phase was discarded, and one plain frame from 0 is well short of 4165632.
    EXPECT_EQ(m->Phase(), kFrame);

    // The most negative offset makes no trial clock: the frame is a plain one.
    auto a = NewMOscFcNoise();
    auto b = NewMOscFcNoise();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(a->NextSampleOfs(kMin), b->NextSample());
      EXPECT_EQ(a->val, b->val);
      EXPECT_EQ(a->fcr, b->fcr);
    }
  }
}

TEST(MOscFcNoiseTest, OffsetChangesOnlyTheHeldValueNeverTheRegisterSequence) {
  auto plain = NewMOscFcNoise();
  auto offset = NewMOscFcNoise();
  plain->SetNoteNo(12);  // 762 * 1024: longer than a frame
  offset->SetNoteNo(12);
  bool differed = false;
  for (int i = 0; i < 400; ++i) {
    const double a = plain->NextSample();
    // 41558 + 800000 passes the period of 780288, so the trial steps, while a plain frame steps
    // only about once in 19 frames. The trial's value therefore often survives into the next
    // output.
    const double b = offset->NextSampleOfs(i % 2 == 0 ? 800000 : -30000);
    differed = differed || a != b;
    ASSERT_EQ(plain->fcr, offset->fcr);
    ASSERT_EQ(plain->Phase(), offset->Phase());
  }
  // Without this the test would also pass if offsets had no effect at all.
  EXPECT_TRUE(differed);
}

TEST(MOscFcNoiseTest, AddPhaseClocksOncePerPeriodOfSkippedTime) {
  for (const std::int64_t n : {0, 1, 7, 245}) {
    auto m = NewMOscFcNoise();
    m->SetNoteNo(4);  // 64 * 1024
    std::int64_t fcr = m->fcr;
    std::int64_t phase = n * kFrame;
    double val = m->val;
    // Skipped time is added to the phase as a whole and the rest is kept. Seven frames are 290906
    // units: four clocks with 28762 left over.
    while (phase >= 65536) {
      phase -= 65536;
      // The value ends as the output of the last step, not as an average of the skipped ones.
      val = literalStep(fcr, kLong);
    }
    m->AddPhase(n);
    EXPECT_EQ(m->fcr, fcr) << n;
    EXPECT_EQ(m->Phase(), phase) << n;
    EXPECT_EQ(m->val, val) << n;
  }
}

TEST(MOscFcNoiseTest, FrequencySetsTheClockRateAndAStoppedRateHoldsEverything) {
  auto m = NewMOscFcNoise();
  m->SetFrequency(440.0);
  EXPECT_EQ(m->FreqShift(), static_cast<std::int64_t>(1832727552.0 / 440.0));
  // Zero and negative rates have no usable period, and 1e30 Hz gives one that truncates to 0. All
  // three must stop the register rather than divide by zero or loop without end.
  for (const double f : {0.0, -440.0, 1e30}) {
    auto s = NewMOscFcNoise();
    // One frame first moves register and phase away from their construction values, so holding can
    // be told apart from being reset.
    s->NextSample();
    s->SetFrequency(f);
    const std::int64_t fcr = s->fcr;
    const double val = s->val;
    const std::int64_t phase = s->Phase();
    std::vector<double> out(100, 9.0);
    s->Samples(out.data(), 0, 100);
    s->AddPhase(1000);
    EXPECT_EQ(s->NextSampleOfs(1000000000), val);
    for (const double v : out) EXPECT_EQ(v, val) << f;
    EXPECT_EQ(s->fcr, fcr) << f;
    EXPECT_EQ(s->Phase(), phase) << f;
  }
}

TEST(MOscFcNoiseTest, ModeSwitchKeepsTheRegisterAndResetPhaseDoesNothing) {
  auto m = NewMOscFcNoise();
  // Leaves the register 370 steps along and the phase at 598, so a reset of either one would be
  // noticed.
  for (int i = 0; i < 37; ++i) m->NextSample();
  const std::int64_t fcr = m->fcr;
  const std::int64_t phase = m->Phase();
  m->SetShortMode();
  EXPECT_EQ(m->snz, MOscFcNoise::kShortTap);
  m->ResetPhase();
  EXPECT_EQ(m->fcr, fcr);
  EXPECT_EQ(m->Phase(), phase);
  std::int64_t ref = fcr;
  double total = 0.0;
  // The ten steps continue from the register long mode left, now with the short tap.
  for (int k = 0; k < 10; ++k) total += literalStep(ref, kShort);
  m->NextSample();
  EXPECT_EQ(m->val, total / 10.0);
  EXPECT_EQ(m->fcr, ref);
}

}  // namespace
}  // namespace orvello

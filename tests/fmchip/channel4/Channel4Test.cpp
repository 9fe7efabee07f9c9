// Tests of a chip channel: each algorithm's routing, key control and pitch.
#include "fmchip/channel4/Channel4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace fmchip {
namespace {

// Checks a four-operator channel against known figures and against a model wired by hand. The
// fixture owns a chip at ratio 162; make() gives a reset channel bound to it, and voice() loads
// and keys a patch in which each operator can be heard. The channels are locals of a test, so they
// are gone before the chip whose raw pointer they were given. The parameterised test runs two
// equal channels in step, one through Calc and one operator by operator.
class Channel4Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    chip = NewChip();
    chip->SetRatio(162);
  }
  std::unique_ptr<Channel4> make() {
    auto c = NewChannel4();
    c->SetChip(chip.get());
    c->SetType(1);
    c->Reset();
    return c;
  }
  // Full-level operators with different multiples, so that every
  // modulation path changes the result.
  void voice(Channel4& c, std::int64_t algo, std::int64_t keys = 15) {
    c.SetAlgorithm(algo);
    c.SetFB(3);
    c.SetKCKF(0x4A, 0);
    for (std::int64_t i = 0; i < 4; ++i) {
      Operator& op = c.Op[i];
      // Attack 62 is instant and sustain level 0 skips the decay, so a keyed operator is at full
      // envelope level from its first sample.
      op.SetAR(62);
      op.SetSL(0);
      op.SetTL(i == 0 ? 10 : 0);
      op.SetMULTI(i + 1);
    }
    c.KeyControl(keys);
    c.Prepare();
  }
  std::unique_ptr<Chip> chip;
};

TEST_F(Channel4Fixture, KeyCode4AGivesThePitchOfA) {
  auto c = make();
  c->SetKCKF(0x4A, 0);
  for (const auto& op : c->Op) {
    EXPECT_EQ(op.dp_, 16496);
    EXPECT_EQ(op.Bn_, 18);
  }
  c->Op[3].SetMULTI(1);
  c->Prepare();
  // The factor 324 is twice the chip's ratio of 162, for multiple 1.
  EXPECT_EQ(c->Op[3].Pg_diff_, 16496 * 324);
  // A whole sine period is 2^29 = 536870912 phase units, so 5344704 units per sample at 44100 Hz
  // make 439.03 Hz.
  const double hz = static_cast<double>(c->Op[3].Pg_diff_) * 44100.0 / 536870912.0;
  EXPECT_NEAR(hz, 439.03, 0.005);
}

TEST_F(Channel4Fixture, NoteCodesAndFractionsStepBySemitones) {
  auto c = make();
  // SetKCKF alone updates dp_, without a Prepare. The result is a double so that the quotients
  // below are not cut to integers.
  auto dp = [&](std::int64_t kc, std::int64_t kf) {
    c->SetKCKF(kc, kf);
    return static_cast<double>(c->Op[0].dp_);
  };
  const double semitone = std::pow(2.0, 1.0 / 12.0);
  // Code 14 of block 4 (C) and code 0 of block 5 (C#).
  EXPECT_NEAR(dp(0x50, 0) / dp(0x4E, 0), semitone, 0.002);
  // Codes 3, 7, 11 repeat the code after them.
  EXPECT_EQ(dp(0x43, 0), dp(0x44, 0));
  EXPECT_EQ(dp(0x4B, 0), dp(0x4C, 0));
  // A block is an octave.
  EXPECT_EQ(dp(0x5A, 0), 2 * dp(0x4A, 0));
  // Fraction 63 is 63/64 of a semitone up (69370 / 65536 before truncation).
  EXPECT_NEAR(dp(0x4A, 63) / dp(0x4A, 0), 69370.0 / 65536.0, 0.001);
  // The factors are scaled by 65536: entry 0 is 1.0, and entry 63 is 2^(63/768) x 65536 = 69370.
  EXPECT_EQ(Channel4::keyFractionTable()[0], 65536);
  EXPECT_EQ(Channel4::keyFractionTable()[63], 69370);
}

// Routing of each algorithm, written from the connection diagrams: p1 is
// operator 1's output of the sample before, o2..o4 this sample's outputs.
class Channel4Algorithm : public Channel4Fixture,
                          public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(Channel4Algorithm, MatchesTheConnectionDiagram) {
  const std::int64_t algo = GetParam();
  auto c = make();
  // The twin gets the same voice, but only its operators are clocked, by the loop below, so phases
  // and envelopes of both channels stay in step.
  auto twin = make();
  voice(*c, algo);
  voice(*twin, algo);
  Operator* op = twin->Op;
  for (int n = 0; n < 400; ++n) {
    // Has to be read before CalcFB moves operator 1 on to the current sample.
    const std::int64_t p1 = op[0].Out_;
    op[0].CalcFB(twin->Fb);
    std::int64_t o2, o3, o4, expected;
    switch (algo) {
      case 0:  // 1 -> 2 -> 3 -> 4
        o2 = op[1].Calc(p1), o3 = op[2].Calc(o2), o4 = op[3].Calc(o3), expected = o4;
        break;
      case 1:  // (1 + 2) -> 3 -> 4
        o2 = op[1].Calc(0), o3 = op[2].Calc(p1 + o2), o4 = op[3].Calc(o3), expected = o4;
        break;
      case 2:  // (1 + (2 -> 3)) -> 4
        o2 = op[1].Calc(0), o3 = op[2].Calc(o2), o4 = op[3].Calc(p1 + o3), expected = o4;
        break;
      case 3:  // ((1 -> 2) + 3) -> 4
        o2 = op[1].Calc(p1), o3 = op[2].Calc(0), o4 = op[3].Calc(o2 + o3), expected = o4;
        break;
      case 4:  // (1 -> 2) + (3 -> 4)
        o2 = op[1].Calc(p1), o3 = op[2].Calc(0), o4 = op[3].Calc(o3), expected = o2 + o4;
        break;
      case 5:  // 1 -> each of 2, 3, 4
        o2 = op[1].Calc(p1), o3 = op[2].Calc(p1), o4 = op[3].Calc(p1), expected = o2 + o3 + o4;
        break;
      case 6:  // (1 -> 2) + 3 + 4
        o2 = op[1].Calc(p1), o3 = op[2].Calc(0), o4 = op[3].Calc(0), expected = o2 + o3 + o4;
        break;
      default:  // 1 + 2 + 3 + 4
        o2 = op[1].Calc(0), o3 = op[2].Calc(0), o4 = op[3].Calc(0);
        // Even as a carrier, operator 1 is heard one sample late, hence p1 and not its new output.
        expected = p1 + o2 + o3 + o4;
        break;
    }
    ASSERT_EQ(c->Calc(), expected) << "sample " << n;
  }
}

// The end of the range is exclusive: algorithms 0 to 7.
INSTANTIATE_TEST_SUITE_P(All, Channel4Algorithm, ::testing::Range<std::int64_t>(0, 8));

// Operator 4 is the only carrier of algorithm 0. The checks after the loop show that the operators
// before it are running, so the zeros come from the missing carrier and not from a dead chain.
TEST_F(Channel4Fixture, AlgorithmZeroIsSilentWithoutOperatorFour) {
  auto c = make();
  voice(*c, 0, 0x7);  // operators 1..3 only
  for (int n = 0; n < 2000; ++n) ASSERT_EQ(c->Calc(), 0);
  EXPECT_TRUE(c->Op[0].IsOn());
  EXPECT_TRUE(c->Op[2].IsOn());
  EXPECT_NE(c->Op[2].Out_, 0);
}

TEST_F(Channel4Fixture, KeyControlBitsSelectOperators) {
  auto c = make();
  // Bit i keys Op[i], and a clear bit keys it off: 0b0101 leaves operators 1 and 3 on.
  c->KeyControl(0b0101);
  EXPECT_TRUE(c->Op[0].keyon_);
  EXPECT_FALSE(c->Op[1].keyon_);
  EXPECT_TRUE(c->Op[2].keyon_);
  EXPECT_FALSE(c->Op[3].keyon_);
  c->KeyControl(15);
  for (const auto& op : c->Op) EXPECT_TRUE(op.keyon_);
  c->KeyControl(0);
  for (const auto& op : c->Op) {
    EXPECT_FALSE(op.keyon_);
    EXPECT_EQ(op.Eg_phase_, EgPhase::Release);
  }
}

TEST_F(Channel4Fixture, PrepareReportsKeyAndLfoNeed) {
  auto c = make();
  EXPECT_EQ(c->Prepare(), 0);
  c->KeyControl(1);
  // The result is a set of flags. The LFO flag needs either a pitch depth, or an amplitude depth
  // together with an operator that has amplitude modulation enabled.
  EXPECT_EQ(c->Prepare(), Channel4::kPrepareKeyed);
  c->SetMS(0x30);  // AMS 3 without amplitude modulation enabled: no LFO
  EXPECT_EQ(c->Prepare(), Channel4::kPrepareKeyed);
  c->Op[2].SetAMON(true);
  EXPECT_EQ(c->Prepare(), Channel4::kPrepareKeyed | Channel4::kPrepareLfo);
  c->Op[2].SetAMON(false);
  c->SetMS(0x05);  // PMS 5
  EXPECT_EQ(c->Prepare(), Channel4::kPrepareKeyed | Channel4::kPrepareLfo);
  // 1638 is the peak of pitch depth 5 in the type 1 table, which make() selects with SetType(1).
  EXPECT_EQ(c->Pms[64], 1638);
}

TEST_F(Channel4Fixture, SetAlgorithmClearsTheFeedbackHistory) {
  auto c = make();
  voice(*c, 7);
  for (int n = 0; n < 50; ++n) c->Calc();
  // Makes sure there is a history to clear; otherwise the zeros below would prove nothing.
  ASSERT_NE(c->Op[0].Out_, 0);
  c->SetAlgorithm(4);
  EXPECT_EQ(c->Op[0].Out_, 0);
  EXPECT_EQ(c->Op[0].Out2_, 0);
  EXPECT_EQ(c->Ix[1], 2);
  EXPECT_EQ(c->Ox[2], 1);
}

}  // namespace
}  // namespace fmchip

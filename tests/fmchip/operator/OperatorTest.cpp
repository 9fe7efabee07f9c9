// Tests of one operator: phase, envelope phases and output.
#include "fmchip/operator/Operator.h"

#include <gtest/gtest.h>

#include <memory>

namespace fmchip {
namespace {

TEST(OperatorTables, LinTableFigures) {
  Operator::makeTable();
  const struct {
    std::int64_t index, value;
  } cases[] = {{0, 8192}, {1, -8192}, {2, 8168}, {3, -8168}, {4, 8148},
               {512, 4096}, {513, -4096}, {1024, 2048}, {8191, 0}};
  for (const auto& c : cases) EXPECT_EQ(Operator::linTable[c.index], c.value) << c.index;
  // Each 512 steps halve (toward zero); the even entries die out at 6658.
  EXPECT_NE(Operator::linTable[6656], 0);
  for (std::int64_t i = 6658; i < Operator::kLinTableSize; i += 2) {
    ASSERT_EQ(Operator::linTable[i], 0) << i;
    ASSERT_EQ(Operator::linTable[i + 1], 0) << i + 1;
  }
  for (std::int64_t i = 512; i < Operator::kLinTableSize; ++i)
    ASSERT_EQ(Operator::linTable[i], Operator::linTable[i - 512] / 2) << i;
}

TEST(OperatorTables, SineTableFigures) {
  Operator::makeTable();
  const struct {
    std::int64_t index, value;
  } cases[] = {{0, 4276}, {1, 3464}, {2, 3088}, {255, 2}, {256, 2}, {512, 4277}, {767, 3}};
  for (const auto& c : cases) EXPECT_EQ(Operator::sineTable[c.index], c.value) << c.index;
  std::int64_t largest = 0;
  for (std::int64_t i = 0; i < Operator::kSineTableSize; ++i) {
    largest = std::max(largest, Operator::sineTable[i]);
    // The first half is even (positive), the second odd (negative).
    ASSERT_EQ(Operator::sineTable[i] % 2, i < 512 ? 0 : 1) << i;
  }
  EXPECT_EQ(largest, 4277);
}

TEST(OperatorTables, FixedTablesSpotChecks) {
  EXPECT_EQ(Operator::rateStepTable[10], 1024);
  EXPECT_EQ(Operator::rateStepTable[11], 2047);
  EXPECT_EQ(Operator::detuneTable[1 * 32 + 4], 2);
  EXPECT_EQ(Operator::detuneTable[3 * 32 + 31], 44);
  for (std::int64_t i = 0; i < 32; ++i) {
    ASSERT_EQ(Operator::detuneTable[i], 0);
    ASSERT_EQ(Operator::detuneTable[4 * 32 + i], 0);
    for (std::int64_t r = 1; r <= 3; ++r)
      ASSERT_EQ(Operator::detuneTable[(r + 4) * 32 + i], -Operator::detuneTable[r * 32 + i]);
  }
  // Rates 8..47 repeat by rate mod 4.
  for (std::int64_t rate = 12; rate < 48; ++rate)
    for (std::int64_t s = 0; s < 8; ++s) {
      ASSERT_EQ(Operator::attackTable[rate][s], Operator::attackTable[8 + rate % 4][s]);
      ASSERT_EQ(Operator::decayTable[rate][s], Operator::decayTable[8 + rate % 4][s]);
    }
  EXPECT_EQ(Operator::attackTable[0][0], -1);
  EXPECT_EQ(Operator::attackTable[9][3], -1);
  EXPECT_EQ(Operator::attackTable[49][0], 3);
  EXPECT_EQ(Operator::attackTable[63][7], 0);
  EXPECT_EQ(Operator::decayTable[57][0], 8);
  EXPECT_EQ(Operator::decayTable[63][0], 16);
  EXPECT_EQ(Operator::decayTable[7][3], 0);
}

// An operator on a chip at ratio 162 with multiple 1 and a mid pitch.
class OperatorEnvelope : public ::testing::Test {
 protected:
  void SetUp() override {
    chip = NewChip();
    chip->SetRatio(162);
    op = NewOperator();
    op->SetChip(chip.get());
    op->Type_ = 1;
    op->Reset();
    op->SetMULTI(1);
    op->SetDPBN(16496, 18);
    op->SetTL(0);
  }
  // Runs n samples of the modulated form, returning the largest |output|.
  std::int64_t run(int n) {
    std::int64_t peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(op->Calc(0)));
    return peak;
  }

  std::unique_ptr<Chip> chip;
  std::unique_ptr<Operator> op;
};

TEST_F(OperatorEnvelope, ResetLeavesTheOperatorOffAtTheFloor) {
  op->Prepare();
  EXPECT_FALSE(op->IsOn());
  EXPECT_EQ(op->Eg_level_, 955);
  EXPECT_EQ(op->tl_, 0);
  EXPECT_EQ(run(100), 0);
}

TEST_F(OperatorEnvelope, AttackRateZeroStaysSilent) {
  op->SetAR(0);
  op->SetSL(16);
  op->Prepare();
  op->KeyOn();
  op->Prepare();
  EXPECT_EQ(op->Eg_phase_, EgPhase::Attack);
  EXPECT_EQ(run(44100), 0);
  EXPECT_EQ(op->Eg_phase_, EgPhase::Attack);
  EXPECT_EQ(op->Eg_level_, 955);
}

TEST_F(OperatorEnvelope, InstantAttackSkipsToFullLevel) {
  // ar + key scale rate >= 62 is instant; the key scale rate is Bn_ >> (3 - ks).
  const struct {
    std::int64_t ar, ks, bn, sl, phase;
  } cases[] = {
      {62, 0, 0, 16, EgPhase::Decay},    {62, 3, 31, 16, EgPhase::Decay},
      {62, 1, 18, 0, EgPhase::Sustain},  // sustain level 0 skips the decay
      {60, 3, 8, 16, EgPhase::Decay},    // 60 + 8
      {60, 0, 8, 16, EgPhase::Attack},   // 60 + 1 is still a (fast) attack
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ar " << c.ar << " ks " << c.ks << " bn " << c.bn);
    op->Reset();  // total level back to 127
    op->SetTL(0);
    op->SetAR(c.ar);
    op->SetKS(c.ks);
    op->SetSL(c.sl);
    op->SetDPBN(16496, c.bn);
    op->Prepare();
    op->KeyOn();
    EXPECT_EQ(op->Eg_phase_, c.phase);
    if (c.phase != EgPhase::Attack) {
      EXPECT_EQ(op->Eg_level_, 0);
      EXPECT_GT(run(64), 8000);
    } else {
      EXPECT_EQ(op->Eg_level_, 955);
    }
    op->KeyOff();
  }
}

TEST_F(OperatorEnvelope, AttackDecaySustainReleaseRunToOff) {
  op->SetAR(40);
  op->SetDR(40);
  op->SetSL(16);  // next phase at 128
  op->SetSR(20);
  op->SetRR(40);
  op->Prepare();
  op->KeyOn();
  std::int64_t prev = op->Eg_level_;
  int guard = 0;
  while (op->Eg_phase_ == EgPhase::Attack && ++guard < 100000) {
    op->Calc(0);
    ASSERT_LE(op->Eg_level_, prev);
    prev = op->Eg_level_;
  }
  ASSERT_EQ(op->Eg_phase_, EgPhase::Decay);
  EXPECT_EQ(op->Eg_level_, 0);
  while (op->Eg_phase_ == EgPhase::Decay && ++guard < 200000) op->Calc(0);
  ASSERT_EQ(op->Eg_phase_, EgPhase::Sustain);
  EXPECT_GE(op->Eg_level_, 128);
  op->KeyOff();
  EXPECT_EQ(op->Eg_phase_, EgPhase::Release);
  while (op->IsOn() && ++guard < 1000000) op->Calc(0);
  EXPECT_FALSE(op->IsOn());
  EXPECT_EQ(op->Eg_level_, 955);
  EXPECT_EQ(run(100), 0);
}

TEST_F(OperatorEnvelope, KeyOnDuringReleaseRestartsFromTheCurrentLevel) {
  op->SetAR(62);
  op->SetSL(0);
  op->SetRR(30);
  op->Prepare();
  op->KeyOn();
  run(1000);
  op->KeyOff();
  for (int i = 0; i < 20000 && op->Eg_level_ < 300; ++i) op->Calc(0);
  const std::int64_t level = op->Eg_level_;
  ASSERT_GT(level, 0);
  ASSERT_LT(level, 955);
  ASSERT_NE(op->Pg_count_, 0);
  op->SetAR(20);  // an audible attack, not an instant one
  op->Prepare();
  op->KeyOn();
  EXPECT_EQ(op->Eg_phase_, EgPhase::Attack);
  EXPECT_EQ(op->Eg_level_, level);
  EXPECT_EQ(op->Pg_count_, 0);
  EXPECT_EQ(op->Out_, 0);
  EXPECT_EQ(op->Out2_, 0);
  // A second key-on while keyed does nothing.
  run(10);
  const std::int64_t count = op->Pg_count_;
  op->KeyOn();
  EXPECT_EQ(op->Pg_count_, count);
}

TEST_F(OperatorEnvelope, TotalLevel127OutputsExactlyZero) {
  op->SetAR(62);
  op->SetSL(0);
  op->SetTL(127);
  op->Prepare();
  op->KeyOn();
  EXPECT_GE(op->Eg_out_, 8128);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(op->Calc((i * 977) % 16384 - 8192), 0);
    ASSERT_EQ(op->CalcFB(1), 0);
  }
}

TEST_F(OperatorEnvelope, FullLevelSineFollowsThePhase) {
  op->SetAR(62);
  op->SetSL(0);
  op->Prepare();
  op->KeyOn();
  // Phase steps of a quarter period land on the sine's peaks and zeros:
  // with Pg_diff_ = 2^27 the indices are 0, 256, 512, 768.
  op->Pg_diff_ = std::int64_t{1} << 27;
  EXPECT_EQ(op->Calc(0), Operator::linTable[Operator::sineTable[0]]);
  EXPECT_EQ(op->Calc(0), 8168);
  EXPECT_EQ(op->Calc(0), Operator::linTable[4277]);
  EXPECT_EQ(op->Calc(0), -8168);
  // The input shifts the phase by x / 2 index steps: x = 512 is a quarter period.
  op->Pg_count_ = 0;
  EXPECT_EQ(op->Calc(512), 8168);
}

TEST_F(OperatorEnvelope, FeedbackOffLeavesThePhaseUnmodulated) {
  op->SetAR(62);
  op->SetSL(0);
  op->Prepare();
  op->KeyOn();
  auto twin = std::make_unique<Operator>(*op);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(op->CalcFB(31), twin->Calc(0)) << i;
  // Shift 1 is strong feedback: the waveform departs from the plain sine.
  bool differs = false;
  for (int i = 0; i < 2000; ++i) differs = differs || op->CalcFB(1) != twin->Calc(0);
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace fmchip

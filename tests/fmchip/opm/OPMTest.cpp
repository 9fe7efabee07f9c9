// Tests of the FM chip: initialisation, volume, registers, mixing and the LFO.
#include "fmchip/opm/OPM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "orvello/mrandom/MRandom.h"

namespace fmchip {
namespace {

// A stream of the engine's random source, as a chip draws in the engine.
class Draws final : public OPM::DrawSource {
 public:
  // Each call moves random on by one draw, so comparing generator states shows exactly how many
  // draws a chip has made.
  std::int64_t Next15() override { return random.NextInt15(); }
  orvello::MRandom random = orvello::MRandom::AfterNoiseTable();
};

// Fills the shared tables during static initialisation, before the tests run. The generator used
// here is a throwaway, so building the tables takes no draws from the one a test looks at.
[[maybe_unused]] const bool tablesBuilt = [] {
  Draws table;
  OPM::BuildTables(table);
  return true;
}();

// The chip goes on drawing from draws while it mixes, so draws has to outlive it.
std::unique_ptr<OPM> initialized(OPM::DrawSource& draws) {
  auto fm = NewOPM(draws);
  fm->Initialize(OPM::kClock, OPM::kRate);
  return fm;
}

// A chip whose draws no test looks at.
std::unique_ptr<OPM> initialized() {
  // Static because the returned chip still refers to it after this function ends. All chips made
  // this way share it, so its state depends on which tests ran before.
  static Draws unread;
  return initialized(unread);
}

// Channel 0 as one full-level carrier: algorithm 7, only operator 4 keyed.
void carrier(OPM& fm) {
  // 0xC7 is pan 3, feedback 0 and algorithm 7.
  fm.SetReg(0x20, 0xC7);
  fm.SetReg(0x28, 0x4A);
  fm.SetReg(0x58, 0x01);  // slot 3 = operator 4: multiple 1
  fm.SetReg(0x98, 0x1F);  // attack rate 31: instant
  fm.SetReg(0x78, 0x00);  // total level 0
  fm.SetReg(0x08, 0x40);  // key operator 4 of channel 0
}

TEST(OPMInitialize, TimeTableOfTheChipClock) {
  auto fm = initialized();
  // Initialize arrives at the ratio that the channel and operator tests set by hand, so their
  // figures apply to this chip too.
  EXPECT_EQ(fm->rateratio, 162);
  EXPECT_EQ(fm->chip->Ratio(), 162);
  EXPECT_EQ(fm->fmvolume, 16384);
  EXPECT_EQ(fm->amplevel, 16384);
  EXPECT_EQ(fm->noise, 12345);
  EXPECT_EQ(fm->pmd, 0);
}

TEST(OPMInitialize, FreshChipIsSilent) {
  auto fm = initialized();
  // Filled with 1.0 so that the zeros checked below must have been written by Mix.
  std::vector<double> out(256, 1.0);
  fm->Mix(out.data(), 0, 256);
  for (double v : out) ASSERT_EQ(v, 0.0);
  EXPECT_FALSE(fm->IsOn());
  for (const auto& op : fm->ch.Op) {
    EXPECT_EQ(op.tl_, 127);
    EXPECT_EQ(op.rr_, 2);  // register 0xE0 written with 0
    EXPECT_EQ(op.Type_, 1);
  }
  // Feedback 0 maps to 31, the shift at which CalcFB gives the same output as an unmodulated Calc.
  EXPECT_EQ(fm->ch.Fb, 31);
}

TEST(OPMVolume, HalfDecibelSteps) {
  auto fm = initialized();
  // A step is a factor of 10^(1/40) on 16384: 14 gives 16384 x 10^(14/40) = 36679, and -40 gives
  // 1638.4, cut to 1638. 21 gives no more than 20, the upper limit.
  const struct {
    std::int64_t db, volume;
  } cases[] = {{0, 16384}, {14, 36679}, {20, 51810}, {21, 51810},
               {-40, 1638}, {-191, 0},   {-192, 0}};
  for (const auto& c : cases) {
    fm->SetVolume(c.db);
    EXPECT_EQ(fm->fmvolume, c.volume) << c.db;
  }
}

TEST(OPMRegisters, LfoRegisters) {
  auto fm = initialized();
  // Bit 7 picks the depth that is set: 0x85 sets the pitch depth to 5 and leaves amd alone, 0x05
  // sets the amplitude depth.
  fm->SetReg(0x19, 0x85);
  EXPECT_EQ(fm->pmd, 5);
  EXPECT_EQ(fm->amd, 0);
  fm->SetReg(0x19, 0x05);
  EXPECT_EQ(fm->pmd, 5);
  EXPECT_EQ(fm->amd, 5);
  const struct {
    std::int64_t v, diff;
  } lfrq[] = {{0x00, 2}, {0xFF, 160704}, {0x80, 162 * 16 * 32 / 128}, {0x4F, 162 * 31 * 32 / 2048}};
  for (const auto& c : lfrq) {
    fm->SetReg(0x18, c.v);
    EXPECT_EQ(fm->lfo_count_diff_, c.diff) << c.v;
    EXPECT_EQ(fm->lfofreq, c.v);
  }
  fm->SetReg(0x1B, 0x06);
  EXPECT_EQ(fm->lfowaveform, 2);
  fm->lfo_count_ = 777;
  fm->SetReg(0x01, 0x02);
  EXPECT_EQ(fm->lfo_count_, 0);
  // With -1 as the previous count, the next sample is taken as a new LFO step even though the
  // count is 0.
  EXPECT_EQ(fm->lfo_count_prev_, -1);
  EXPECT_EQ(fm->reg01, 2);
}

TEST(OPMRegisters, ChannelRegisters) {
  auto fm = initialized();
  fm->SetReg(0x38, 0x73);
  for (const auto& op : fm->ch.Op) {
    EXPECT_EQ(op.Ms_ & 7, 7);         // PMS
    EXPECT_EQ((op.Ms_ >> 4) & 3, 3);  // AMS
  }
  fm->SetReg(0x20, 0b10'101'011);  // pan 2, FB 5, AL 3
  EXPECT_EQ(fm->ch.Algorithm(), 3);
  EXPECT_EQ(fm->ch.Fb, 3);
  EXPECT_EQ(fm->pan, 2);
  fm->SetReg(0x28, 0x4A);
  // The key fraction sits in the upper six bits of its register, hence the shift by 2.
  fm->SetReg(0x30, 63 << 2);
  EXPECT_EQ(fm->kc, 0x4A);
  EXPECT_EQ(fm->kf, 63);
  EXPECT_EQ(fm->ch.Op[0].dp_, 17456);
  // Addresses of 256 and more are ignored.
  fm->SetReg(0x128, 0x10);
  // Cut to eight bits, 0x128 would be the key code register 0x28, and kc would have become 0x10.
  EXPECT_EQ(fm->kc, 0x4A);
}

// Only channel 0 is modelled: the registers of channels 1 to 7 change nothing.
TEST(OPMRegisters, OtherChannelsAreIgnored) {
  auto fm = initialized();
  fm->SetReg(0x20, 0b11'010'100);
  fm->SetReg(0x28, 0x4A);
  fm->SetReg(0x30, 5 << 2);
  fm->SetReg(0x38, 0x21);
  for (std::int64_t c = 1; c < OPM::kChannels; ++c) {
    fm->SetReg(0x20 + c, 0b01'111'111);
    fm->SetReg(0x28 + c, 0x11);
    fm->SetReg(0x30 + c, 63 << 2);
    fm->SetReg(0x38 + c, 0x73);
    for (std::int64_t s = 0; s < 4; ++s) {
      // The bases 0x40 to 0xE0 with the four slots cover each operator register of channel c.
      for (std::int64_t base = 0x40; base < 0x100; base += 0x20) fm->SetReg(base + 8 * s + c, 0xFF);
    }
    fm->SetReg(0x08, 0x78 | c);  // every operator of channel c
  }
  EXPECT_EQ(fm->ch.Algorithm(), 4);
  EXPECT_EQ(fm->ch.Fb, OPM::feedbackTable[2]);
  EXPECT_EQ(fm->pan, 3);
  EXPECT_EQ(fm->kc, 0x4A);
  EXPECT_EQ(fm->kf, 5);
  for (const auto& op : fm->ch.Op) {
    EXPECT_EQ(op.Ms_ & 7, 2);
    EXPECT_EQ((op.Ms_ >> 4) & 3, 1);
    EXPECT_EQ(op.tl_, 127) << "the fresh chip's total level";
    EXPECT_EQ(op.multiple_, 0);
    EXPECT_FALSE(op.keyon_);
  }
  EXPECT_FALSE(fm->IsOn());
}

TEST(OPMRegisters, OperatorRegistersFollowTheSlotOrder) {
  auto fm = initialized();
  // Slot s of channel c is at base + 8s + c; slots run operators 1, 3, 2, 4.
  const std::int64_t opOfSlot[4] = {0, 2, 1, 3};
  for (std::int64_t s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    const std::int64_t c = 0;
    Operator& op = fm->ch.Op[opOfSlot[s]];
    fm->SetReg(0x40 + 8 * s + c, 0x5A);  // DT1 5, MUL 10
    EXPECT_EQ(op.detune_, 5 * 32);
    EXPECT_EQ(op.multiple_, 10);
    fm->SetReg(0x60 + 8 * s + c, 0xFF);
    EXPECT_EQ(op.tl_, 127);
    fm->SetReg(0x80 + 8 * s + c, 0xD5);  // KS 3, AR 21
    EXPECT_EQ(op.ks_, 3);
    // The five-bit rates are stored doubled: 21 becomes 42, and likewise 12 becomes 24 and 7
    // becomes 14 below.
    EXPECT_EQ(op.ar_, 42);
    fm->SetReg(0xA0 + 8 * s + c, 0x8C);  // AME, DR 12
    EXPECT_TRUE(op.Amon_);
    EXPECT_EQ(op.dr_, 24);
    fm->SetReg(0xC0 + 8 * s + c, 0x47);  // DT2 1, SR 7
    EXPECT_EQ(op.detune2_, 1);
    EXPECT_EQ(op.sr_, 14);
    fm->SetReg(0xE0 + 8 * s + c, 0xF5);
    EXPECT_EQ(op.sl_, 124);
    // 992 lies past 955, the envelope level at which an operator is off.
    EXPECT_EQ(op.sl_ * 8, 992);
    // The release nibble r is stored as 4r + 2: 5 gives 22, and 0 gives the 2 of a fresh chip.
    EXPECT_EQ(op.rr_, 22);
  }
}

// Only carriers count: operator 4 in algorithms 0 and 3, operators 2 and 4 in algorithm 4,
// operators 2 to 4 in 5 and 6, all in 7. So keys 0x5 in algorithm 4, operators 1 and 3, leave the
// chip off.
TEST(OPMIsOn, AsksTheCarriersOfTheAlgorithm) {
  const struct {
    std::int64_t algo, keys;
    bool on;
  } cases[] = {
      {0, 0x7, false}, {0, 0x8, true},  {3, 0x7, false}, {4, 0x5, false}, {4, 0x2, true},
      {4, 0x8, true},  {5, 0x1, false}, {5, 0x4, true},  {6, 0x1, false}, {7, 0x1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algo << " keys " << c.keys);
    auto fm = initialized();
    fm->SetReg(0x20, c.algo);
    fm->SetReg(0x08, c.keys << 3);
    EXPECT_EQ(fm->IsOn(), c.on);
  }
}

TEST(OPMMix, FullCarrierScalesToOneAndExpressionHalves) {
  auto full = initialized();
  auto half = initialized();
  carrier(*full);
  carrier(*half);
  half->SetExpression(0.5);
  EXPECT_EQ(half->amplevel, 8192);
  std::vector<double> a(2000), b(2000);
  full->Mix(a.data(), 0, 2000);
  half->Mix(b.data(), 0, 2000);
  double peak = 0.0;
  for (int i = 0; i < 2000; ++i) {
    peak = std::max(peak, std::abs(a[i]));
    // ((d x 16384) >> 14 x 8192) >> 14 is floor(d / 2), also below zero.
    ASSERT_EQ(b[i], std::floor(a[i] * 8192.0 / 2.0) / 8192.0) << i;
  }
  EXPECT_EQ(peak, 8168.0 / 8192.0);  // the sine peaks at attenuation 2
  EXPECT_TRUE(full->IsOn());
}

TEST(OPMMix, WritesOnlyTheRequestedRange) {
  auto fm = initialized();
  carrier(*fm);
  std::vector<double> out(100, 5.0);
  // The arguments are start and count, so samples 10 to 59 are written. A single carrier stays
  // within -1 and 1 and cannot produce the marker 5.0.
  fm->Mix(out.data(), 10, 50);
  EXPECT_EQ(out[9], 5.0);
  EXPECT_EQ(out[60], 5.0);
  EXPECT_NE(out[30], 5.0);
}

TEST(OPMLfo, FirstStepPerWaveformTruncatesTowardZero) {
  // At lfo_count_ 0 with both depths 127: saw PM -1 x 127 / 128 is 0, not -1.
  const struct {
    // Both levels are the wave's value x 127 / 128, and the pitch level then adds 128. Waveform 0
    // has amplitude 255, so 32385 / 128 = 253; waveform 1 has pitch -128, so -127 + 128 = 1.
    std::int64_t wave, pml, aml;
  } cases[] = {{0, 128, 253}, {1, 1, 253}, {2, 128, 253}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wave);
    auto fm = initialized();
    carrier(*fm);
    fm->SetReg(0x1B, c.wave);
    fm->SetReg(0x19, 0x80 | 127);
    fm->SetReg(0x19, 127);
    double s;
    fm->Mix(&s, 0, 1);
    EXPECT_EQ(fm->chip->PML(), c.pml);
    EXPECT_EQ(fm->chip->AML(), c.aml);
  }
}

TEST(OPMLfo, CountAdvancesEveryEighthSample) {
  auto fm = initialized();
  carrier(*fm);
  fm->SetReg(0x18, 0xFF);
  std::vector<double> out(16);
  fm->Mix(out.data(), 0, 7);
  EXPECT_EQ(fm->lfo_count_, 0);
  // The eighth sample comes in a call of its own: the count of samples since the last step carries
  // over between calls.
  fm->Mix(out.data(), 0, 1);
  EXPECT_EQ(fm->lfo_count_, 160704);
  fm->Mix(out.data(), 0, 8);
  EXPECT_EQ(fm->lfo_count_, 2 * 160704);
}

TEST(OPMLfo, NoiseWaveDrawsFromItsOwnersSource) {
  Draws draws;
  auto fm = initialized(draws);
  carrier(*fm);
  fm->SetReg(0x1B, 3);
  fm->SetReg(0x19, 0x80 | 64);
  fm->SetReg(0x19, 100);
  // The fastest rate: its step of 160704 is more than 2^17 = 131072, so each step passes a
  // boundary and causes a draw.
  fm->SetReg(0x18, 0xFF);
  std::vector<double> out(64);
  fm->Mix(out.data(), 0, 64);
  // lfo_count_ crosses a 2^17 boundary at samples 0 (the reset value -1) and
  // every 8 samples (160704 per step): 1 + 7 draws for 64 samples.
  Draws same;
  std::int64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (same.random.NextInt15() / 17) & 255;
  EXPECT_EQ(draws.random, same.random) << "the chip drew those 8 and no more";
  // Depth 64 halves the swing around 128: r = 200 would give 72 x 64 / 128 + 128 = 164.
  EXPECT_EQ(fm->chip->PML(), ((r - 128) * 64 / 128 + 128) & 255);
  EXPECT_EQ(fm->chip->AML(), (r * 100 / 128) & 255);
}

TEST(OPMLfo, WaveTables) {
  // PM holds -p - 1 of the waveform's p.
  EXPECT_EQ(OPM::LfoWaveAm(0, 0), 255);
  EXPECT_EQ(OPM::LfoWaveAm(0, 511), 0);
  EXPECT_EQ(OPM::LfoWavePm(0, 0), -1);
  EXPECT_EQ(OPM::LfoWavePm(0, 256), 127);
  EXPECT_EQ(OPM::LfoWavePm(1, 255), -128);
  // Waveform 1 jumps from one end of the range to the other between entries 255 and 256.
  EXPECT_EQ(OPM::LfoWavePm(1, 256), 127);
  EXPECT_EQ(OPM::LfoWaveAm(2, 255), 0);
  EXPECT_EQ(OPM::LfoWaveAm(2, 511), 255);
  EXPECT_EQ(OPM::LfoWavePm(2, 128), -128);  // x = 256: 383 - 256 = 127
  for (std::int64_t c = 0; c < 512; ++c) {
    // The noise wave holds each value for four entries.
    ASSERT_EQ(OPM::LfoWaveAm(3, c), OPM::LfoWaveAm(3, c & ~std::int64_t{3}));
    // The pitch wave mirrors the amplitude wave: amplitude 0 to 255 becomes pitch 127 down to
    // -128.
    ASSERT_EQ(OPM::LfoWavePm(3, c), 127 - OPM::LfoWaveAm(3, c));
  }
}

}  // namespace
}  // namespace fmchip

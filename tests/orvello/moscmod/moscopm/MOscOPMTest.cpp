// Tests of the FM voice: timbres, pitch, velocity and the chip's registers.
#include "orvello/moscmod/moscopm/MOscOPM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "fmchip/opm/OPM.h"

namespace orvello {
namespace {

// Drives the FM voice from timbre text down to the chip's registers and its sound. A Bank turns
// text into entries of 55 numbers, SetWaveNo writes the chosen entry to the voice's chip, and
// pitch, velocity and the shortcuts then change single registers, which the tests read back
// through Fm(). Modules keep using the bank they were made with, so a gain set later reaches them
// at their next selection. An entry holds AL and FB, four operator blocks of 11 starting at 2, 13,
// 24 and 35, and a tail of nine from 46.
std::string numbers(int count, int first = 1) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(first + i) + (i % 3 == 0 ? ", " : " ");
  return s;
}

// Operators count from 0 here, while the comments and failure messages count them from 1. Fm()
// also makes the chip when the module has none yet.
const fmchip::Operator& op(MOscOPM& m, int i) { return m.Fm()->ch.Op[i]; }

TEST(MOscOPMBoot, DefaultTimbreInEntryZero) {
  MOscOPM::Bank bank;
  MOscOPM::Boot();
  const std::vector<std::int64_t> t = bank.Timbre(0);
  ASSERT_EQ(t.size(), 55u);
  EXPECT_EQ(t[0], 4);
  EXPECT_EQ(t[1], 5);
  EXPECT_EQ(t[2 + 5], 23);   // operator 1 TL
  EXPECT_EQ(t[13 + 0], 20);  // operator 2 AR
  EXPECT_EQ(t[35 + 4], 10);  // operator 4 SL
  EXPECT_EQ(t[46], 15);
  EXPECT_TRUE(bank.Timbre(1).empty());
  EXPECT_TRUE(bank.Timbre(128).empty());
}

// AL, FB and 4 * 11 operator values make 46, the fewest this form accepts. The tail is then filled
// in: 15 at index 46, the operator mask with all four on, and zeros after it.
TEST(MOscOPMBankDefine, OpmFormWith46Numbers) {
  MOscOPM::Bank bank;
  // Mixed separators, leading and trailing runs.
  bank.Define(10, MOscOPM::kTimberOPM, ";,\n " + numbers(46) + " ;\t\r\n");
  const std::vector<std::int64_t> t = bank.Timbre(10);
  ASSERT_EQ(t.size(), 55u);
  for (int p = 0; p < 46; ++p) EXPECT_EQ(t[p], p + 1) << p;
  EXPECT_EQ(t[46], 15);
  for (int p = 47; p < 55; ++p) EXPECT_EQ(t[p], 0) << p;
}

TEST(MOscOPMBankDefine, OpmFormTakesAtMost55Numbers) {
  MOscOPM::Bank bank;
  bank.Define(11, MOscOPM::kTimberOPM, numbers(60));
  const std::vector<std::int64_t> t = bank.Timbre(11);
  ASSERT_EQ(t.size(), 55u);
  EXPECT_EQ(t[46], 47);
  EXPECT_EQ(t[54], 55);
}

// This form has ten numbers per operator, 2 + 4 * 10 = 42 in all. A 0 is put in for DT2, the tenth
// field of a stored block, so next advances ten times while the block spans eleven places.
TEST(MOscOPMBankDefine, OpnFormWith42NumbersHasNoDetune2) {
  MOscOPM::Bank bank;
  bank.Define(12, MOscOPM::kTimberOPN, numbers(42, 100));
  const std::vector<std::int64_t> t = bank.Timbre(12);
  ASSERT_EQ(t.size(), 55u);
  EXPECT_EQ(t[0], 100);
  EXPECT_EQ(t[1], 101);
  int next = 102;
  for (int block : {2, 13, 24, 35}) {
    for (int k = 0; k < 11; ++k) {
      if (k == 9) {
        EXPECT_EQ(t[block + k], 0) << "DT2 of block " << block;
      } else {
        EXPECT_EQ(t[block + k], next++) << block + k;
      }
    }
  }
  EXPECT_EQ(t[46], 15);
  for (int p = 47; p < 55; ++p) EXPECT_EQ(t[p], 0);
}

TEST(MOscOPMBankDefine, OpnTailTakesTheTokensAfterTheOperators) {
  MOscOPM::Bank bank;
  // The text counts from 0 to 43. The operators end with 41, so 42 and 43 become the first two
  // tail values and the rest of the tail is 0.
  bank.Define(13, MOscOPM::kTimberOPN, numbers(44, 0));
  const std::vector<std::int64_t> t = bank.Timbre(13);
  EXPECT_EQ(t[46], 42);
  EXPECT_EQ(t[47], 43);
  EXPECT_EQ(t[48], 0);
}

TEST(MOscOPMBankDefine, RejectedDefinitionsKeepTheEntry) {
  MOscOPM::Bank bank;
  bank.Define(14, MOscOPM::kTimberOPM, numbers(46));
  const std::vector<std::int64_t> before = bank.Timbre(14);
  // The refusals cover one number too few for each form, an unknown form with enough numbers, and
  // no numbers at all. Values from 500 up would show if part of a refused text were stored.
  bank.Define(14, MOscOPM::kTimberOPM, numbers(45, 500));
  bank.Define(14, MOscOPM::kTimberOPN, numbers(41, 500));
  bank.Define(14, 2, numbers(55, 500));
  bank.Define(14, MOscOPM::kTimberOPM, "");
  EXPECT_EQ(bank.Timbre(14), before);
  EXPECT_FALSE(bank.Define(-1, MOscOPM::kTimberOPM, numbers(46)));
  EXPECT_FALSE(bank.Define(128, MOscOPM::kTimberOPM, numbers(46)));
  EXPECT_TRUE(bank.Timbre(128).empty());
}

// The compiler warns of them, at their place; here they count as 0.
TEST(MOscOPMBankDefine, BadNumbersCountAsZero) {
  MOscOPM::Bank bank;
  // Six odd tokens and 40 plain ones make the 46 needed. A bad token still takes up its place, so
  // the 7 that follows lands at index 6. A second sign, a trailing sign or a value past 64 bits
  // makes a token bad.
  std::string text = "-3 +4 x1 5- +-2 99999999999999999999 " + numbers(40, 7);
  EXPECT_TRUE(bank.Define(15, MOscOPM::kTimberOPM, text));
  const std::vector<std::int64_t> t = bank.Timbre(15);
  EXPECT_EQ(t[0], -3);
  EXPECT_EQ(t[1], 4);
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[4], 0);
  EXPECT_EQ(t[5], 0);
  EXPECT_EQ(t[6], 7);
  for (const char* bad : {"x1", "5-", "+-2", "99999999999999999999", ""}) {
    EXPECT_EQ(MOscOPM::TimbreNumber(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(MOscOPM::TimbreNumber("+4"), 4);
}

TEST(MOscOPMNew, FreshModuleState) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  EXPECT_EQ(m->Frequency(), 440.0);
  EXPECT_EQ(m->FreqShift(), 10712680);
  EXPECT_EQ(m->Phase(), 0);
  EXPECT_EQ(m->Velocity(), 127);
  EXPECT_EQ(m->OpMask(), 15);
  EXPECT_EQ(m->Al(), 4);
  EXPECT_EQ(m->Fm()->fmvolume, 36679);  // common gain 14.25 -> SetVolume(14)
  EXPECT_FALSE(m->IsPlaying());
  // The stored 440 Hz is on the chip: key code 0x4A, fraction 0.
  EXPECT_EQ(m->Fm()->kc, 0x4A);
  EXPECT_EQ(m->Fm()->kf, 0);
  EXPECT_EQ(op(*m, 0).dp_, 16496);
}

TEST(MOscOPMSelect, OutOfRangeAndUndefinedTimbres) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  bank.Define(127, MOscOPM::kTimberOPM, "7 0 " + numbers(44, 1));
  auto m = NewMOscOPM(bank, draws);
  // 200 is held to 127, the last entry, whose algorithm is 7.
  m->SetWaveNo(200);
  EXPECT_EQ(m->Al(), 7);
  EXPECT_EQ(m->Fm()->ch.Algorithm(), 7);
  m->SetWaveNo(99);  // undefined: the default timbre
  EXPECT_EQ(m->Al(), 4);
  EXPECT_EQ(m->Fm()->ch.Fb, fmchip::OPM::feedbackTable[5]);
  EXPECT_EQ(op(*m, 0).tl_, 23);
  EXPECT_EQ(op(*m, 2).tl_, 25);
}

TEST(MOscOPMSelect, LoadTimbreWritesEveryOperatorField) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  // AL FB, then per operator AR DR SR RR SL TL KS ML DT1 DT2 AME, then the tail.
  bank.Define(20, MOscOPM::kTimberOPM,
                     "2 6 "
                     "10 11 12 13 14 15 1 2 3 1 1 "
                     "20 21 22 3 4 25 2 4 5 2 0 "
                     "30 31 1 5 6 35 3 6 7 3 1 "
                     "5 6 7 8 9 45 0 9 1 0 0 "
                     "9 2 200 100 50 5 2 1 17");
  auto m = NewMOscOPM(bank, draws);
  m->SetWaveNo(20);
  const fmchip::OPM& fm = *m->Fm();
  EXPECT_EQ(fm.ch.Algorithm(), 2);
  EXPECT_EQ(fm.ch.Fb, fmchip::OPM::feedbackTable[6]);
  EXPECT_EQ(fm.pan, 3);
  // The operators hold the numbers as the chip scales them: AR, DR and SR double, the release rate
  // becomes 4 * RR + 2 (13 gives 54), DT1 moves up to bits 5 and 6 (3 gives 96), and SL picks an
  // entry of a table.
  const struct {
    std::int64_t ar, dr, sr, rr, sl, tl, ks, ml, dt1, dt2;
    bool ame;
  } want[4] = {{10, 11, 12, 13, 14, 15, 1, 2, 3, 1, true},
               {20, 21, 22, 3, 4, 25, 2, 4, 5, 2, false},
               {30, 31, 1, 5, 6, 35, 3, 6, 7, 3, true},
               {5, 6, 7, 8, 9, 45, 0, 9, 1, 0, false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const fmchip::Operator& o = op(*m, i);
    EXPECT_EQ(o.ar_, want[i].ar * 2);
    EXPECT_EQ(o.dr_, want[i].dr * 2);
    EXPECT_EQ(o.sr_, want[i].sr * 2);
    EXPECT_EQ(o.rr_, want[i].rr * 4 + 2);
    EXPECT_EQ(o.sl_, fmchip::OPM::sustainLevelTable[want[i].sl]);
    EXPECT_EQ(o.ks_, want[i].ks);
    EXPECT_EQ(o.multiple_, want[i].ml);
    EXPECT_EQ(o.detune_, want[i].dt1 * 32);
    EXPECT_EQ(o.detune2_, want[i].dt2);
    EXPECT_EQ(o.Amon_, want[i].ame);
  }
  // Algorithm 2: only operator 4 is a carrier; velocity 127 keeps the levels.
  EXPECT_EQ(op(*m, 0).tl_, 15);
  EXPECT_EQ(op(*m, 3).tl_, 45);
  // The tail is read in order: mask 9 for operators 1 and 4, then LFO waveform, rate, PMD, AMD,
  // PMS, AMS, noise enable and noise frequency.
  EXPECT_EQ(m->OpMask(), 9);
  EXPECT_EQ(fm.lfowaveform, 2);
  EXPECT_EQ(fm.lfofreq, 200);
  EXPECT_EQ(fm.pmd, 100);
  EXPECT_EQ(fm.amd, 50);
  EXPECT_EQ(op(*m, 0).Ms_ & 7, 5);
  EXPECT_EQ((op(*m, 0).Ms_ >> 4) & 3, 2);
  EXPECT_EQ(fm.noisedelta, 0x80 | 17);
}

TEST(MOscOPMVelocity, LowersOnlyTheCarriers) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  // A carrier's total level rises by 127 - velocity, up to 127, and a higher level is quieter. For
  // algorithm 4 at velocity 100, 30 + 27 = 57 and 50 + 27 = 77. Modulators keep theirs, since
  // raising them would change the tone colour.
  const struct {
    std::int64_t al, velocity;
    std::int64_t tl[4];
  } cases[] = {
      {7, 0, {127, 127, 127, 127}},  // every operator is a carrier, limited to 127
      {0, 0, {20, 30, 40, 127}},     // only operator 4
      {4, 100, {20, 57, 40, 77}},    // operators 2 and 4, 27 steps down
      {5, 127, {20, 30, 40, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.al << " velocity " << c.velocity);
    bank.Define(21, MOscOPM::kTimberOPM,
                       std::to_string(c.al) +
                           " 0 31 0 0 0 0 20 0 1 0 0 0 31 0 0 0 0 30 0 1 0 0 0 "
                           "31 0 0 0 0 40 0 1 0 0 0 31 0 0 0 0 50 0 1 0 0 0");
    auto m = NewMOscOPM(bank, draws);
    m->SetWaveNo(21);
    m->SetVelocity(c.velocity);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(op(*m, i).tl_, c.tl[i]) << "operator " << i + 1;
    // Full velocity gives back 50, so the level has to be worked out from the timbre each time and
    // not from the register already changed.
    m->SetVelocity(127);
    EXPECT_EQ(op(*m, 3).tl_, 50);
  }
}

// A definition may hold any 64-bit number: each field reaches its register
// as its low bits do (the same as a small number with those bits), and a
// total level, with velocity added on a carrier, saturates to 0 or 127.
TEST(MOscOPMVelocity, ExtremeNumbersGiveTheRegistersOfTheirLowBits) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  const auto fields = [](const std::string& all) {
    std::string text;
    for (int i = 0; i < 46; ++i) text += all + " ";
    return text;
  };
  const struct {
    std::string extreme, same;
    std::int64_t tl;
  } cases[] = {{"9223372036854775807", "255", 127}, {"-9223372036854775808", "0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extreme);
    bank.Define(22, MOscOPM::kTimberOPM, fields(c.extreme));
    bank.Define(23, MOscOPM::kTimberOPM, fields(c.same));
    auto extreme = NewMOscOPM(bank, draws);
    auto same = NewMOscOPM(bank, draws);
    extreme->SetWaveNo(22);
    same->SetWaveNo(23);
    for (const std::int64_t velocity : {0, 100, 127}) {
      extreme->SetVelocity(velocity);
      same->SetVelocity(velocity);
      for (int i = 0; i < 4; ++i) {
        const fmchip::Operator& a = op(*extreme, i);
        const fmchip::Operator& b = op(*same, i);
        // The total level is checked against a fixed value and not against the twin. At velocity 0
        // a plain 0 rises to 127 on the carrier, while the most negative number plus 127 is still
        // below 0 and gives 0.
        EXPECT_EQ(a.tl_, c.tl) << "operator " << i + 1 << " velocity " << velocity;
        EXPECT_EQ(std::tuple(a.ar_, a.dr_, a.sr_, a.rr_, a.sl_, a.ks_, a.multiple_, a.detune_,
                             a.detune2_, a.Amon_, a.Ms_),
                  std::tuple(b.ar_, b.dr_, b.sr_, b.rr_, b.sl_, b.ks_, b.multiple_, b.detune_,
                             b.detune2_, b.Amon_, b.Ms_))
            << "operator " << i + 1;
      }
    }
    EXPECT_EQ(extreme->Fm()->ch.Algorithm(), same->Fm()->ch.Algorithm());
    EXPECT_EQ(extreme->Fm()->ch.Fb, same->Fm()->ch.Fb);
    EXPECT_EQ(extreme->Fm()->noisedelta, same->Fm()->noisedelta);
  }
}

TEST(MOscOPMFrequency, KeyCodesAndFractions) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  // The key code holds the block from bit 4 up and a note code in the low four bits. Blocks begin
  // at C#, so C takes the last code, 14, of the block below. The fraction counts 64ths of a
  // semitone.
  const struct {
    double f;
    std::int64_t kc, kf;
  } cases[] = {
      {261.6255653005986, 0x3E, 0},  // C of note 60: code 14 of block 3
      {466.1637615180899, 0x4C, 0},  // A#
      {450.0, 0x4A, 25},             // 39 cents: trunc(0.5 + 24.96)
      {880.0, 0x5A, 0},
      {277.1826309768721, 0x40, 0},  // C# of block 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    auto m = NewMOscOPM(bank, draws);
    m->SetFrequency(c.f);
    EXPECT_EQ(m->Fm()->kc, c.kc);
    EXPECT_EQ(m->Fm()->kf, c.kf);
    EXPECT_EQ(m->Frequency(), c.f);
    EXPECT_EQ(m->FreqShift(), static_cast<std::int64_t>(c.f * 24347.0));
  }
}

TEST(MOscOPMFrequency, SameFrequencyTwiceWritesNoRegister) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  m->SetFrequency(523.25);
  // Other values in the two pitch registers serve as marks: if the repeated call wrote the
  // registers, they would be gone. The fraction sits from bit 2 up, so 0x04 reads as 1.
  m->SetReg(0x28, 0x11);  // mark the key code register
  m->SetReg(0x30, 0x04);
  m->SetFrequency(523.25);
  EXPECT_EQ(m->Fm()->kc, 0x11);
  EXPECT_EQ(m->Fm()->kf, 1);
  m->SetFrequency(523.0);
  EXPECT_NE(m->Fm()->kc, 0x11);
}

TEST(MOscOPMFrequency, NonPositiveFrequencyKeepsThePitch) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  // Zero has no logarithm and so no key: the stored shift becomes 0 while the chip stays on the
  // key code of 440 Hz.
  m->SetFrequency(0.0);
  EXPECT_EQ(m->FreqShift(), 0);
  EXPECT_EQ(m->Fm()->kc, 0x4A);
}

TEST(MOscOPMShortcuts, RegisterShortcutsMaskTheirArguments) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  const fmchip::OPM& fm = *m->Fm();
  // Arguments keep their low bits instead of being clamped: 7 leaves 3 in a two-bit field, 200
  // leaves 72 in a seven-bit one, and a noise frequency of 40 leaves 8 in five bits.
  m->SetWF(7);
  EXPECT_EQ(fm.lfowaveform, 3);
  m->SetLFRQ(0x1FF);
  EXPECT_EQ(fm.lfofreq, 0xFF);
  m->SetPMD(200);
  EXPECT_EQ(fm.pmd, 200 & 0x7F);
  // On the YM2151 both depths go through one register, with bit 7 telling them apart, so this
  // write must leave PMD as it was.
  m->SetAMD(0xFF);
  EXPECT_EQ(fm.amd, 0x7F);
  EXPECT_EQ(fm.pmd, 200 & 0x7F);
  m->SetPMSAMS(7, 3);
  EXPECT_EQ(op(*m, 1).Ms_ & 7, 7);
  EXPECT_EQ((op(*m, 1).Ms_ >> 4) & 3, 3);
  m->SetPMSAMS(9, 0);  // (9 << 4) & 0x7F leaves PMS 1
  EXPECT_EQ(op(*m, 1).Ms_ & 7, 1);
  m->SetNENFRQ(1, 40);
  EXPECT_EQ(fm.noisedelta, 0x80 | 8);
  m->SetOpMask(0x13);
  EXPECT_EQ(m->OpMask(), 3);
}

TEST(MOscOPMGain, CommonGainAppliesAtTheNextSelection) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  EXPECT_EQ(m->Fm()->fmvolume, 36679);
  // Setting the gain does not reach a module that already exists. Its volume stays until a
  // selection reads the bank again, even a selection of the same timbre.
  bank.SetGain(127 * 20.0 / 127);
  EXPECT_EQ(m->Fm()->fmvolume, 36679);
  m->SetWaveNo(0);
  EXPECT_EQ(m->Fm()->fmvolume, 51810);
  bank.SetGain(MOscOPM::kDefaultCommonGain);
  m->SetWaveNo(0);
  EXPECT_EQ(m->Fm()->fmvolume, 36679);
}

// Gains past the 64-bit range give the chip's loudest and silence, as the
// largest and smallest gains inside it do.
TEST(MOscOPMGain, GainsPastTheIntegerRangeHoldToTheChipsEnds) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  struct Case {
    double gain;
    double sameAs;
  };
  // Converting a double outside the 64-bit range to an integer is undefined in C++, so such gains
  // have to be limited first. 1e18 still fits and serves as the reference for both 1e30 and
  // infinity.
  const Case cases[] = {{1e30, 1e18}, {-1e30, -1e18}, {HUGE_VAL, 1e18}};
  for (const Case& c : cases) {
    bank.SetGain(c.sameAs);
    m->SetWaveNo(0);
    const std::int64_t want = m->Fm()->fmvolume;
    bank.SetGain(c.gain);
    m->SetWaveNo(0);
    EXPECT_EQ(m->Fm()->fmvolume, want) << c.gain;
    auto fresh = NewMOscOPM(bank, draws);
    EXPECT_EQ(fresh->Fm()->fmvolume, want) << c.gain;
  }
  bank.SetGain(MOscOPM::kDefaultCommonGain);
}

// Strength of frequency f in x by a single-bin DFT.
double magnitude(const std::vector<double>& x, double f) {
  double re = 0.0, im = 0.0;
  const double w = 2.0 * 3.141592653589793 * f / 44100.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(w * static_cast<double>(i));
    im += x[i] * std::sin(w * static_cast<double>(i));
  }
  // The sum is not divided by the length: a sine of amplitude A over N samples gives about A * N /
  // 2, so magnitudes compare only between inputs of equal length.
  return std::hypot(re, im);
}

TEST(MOscOPMRender, FreshVoicePlaysA440AsTheChipsA) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  m->SetFrequency(440.0);  // what the channel does for o5a: skipped, unchanged
  m->SetNoteNo(69);
  ASSERT_TRUE(m->IsPlaying());
  std::vector<double> out(44100);
  m->Samples(out.data(), 0, 44100);
  // Coarse scan over half a second, then a fine one around the peak.
  const std::vector<double> head(out.begin(), out.begin() + 22050);
  double best = 0.0, bestF = 0.0;
  for (double f = 20.0; f <= 1000.0; f += 1.0) {
    const double mag = magnitude(head, f);
    if (mag > best) best = mag, bestF = f;
  }
  const double coarse = bestF;
  // The search starts from 0 again because the second pass sums twice as many samples, and its
  // magnitudes do not compare with the first. The longer input also narrows the peak, which makes
  // steps of 0.05 Hz worthwhile.
  best = 0.0;
  for (double f = coarse - 1.5; f <= coarse + 1.5; f += 0.05) {
    const double mag = magnitude(out, f);
    if (mag > best) best = mag, bestF = f;
  }
  EXPECT_NEAR(bestF, 439.0, 1.0);
  EXPECT_GT(best, 100.0);
}

TEST(MOscOPMRender, NoteOffDecaysToSilence) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  m->SetNoteNo(60);
  std::vector<double> out(44100);
  m->Samples(out.data(), 0, 4410);
  double peak = 0.0;
  for (int i = 0; i < 4410; ++i) peak = std::max(peak, std::abs(out[i]));
  EXPECT_GT(peak, 0.1);
  m->NoteOff();
  EXPECT_TRUE(m->IsPlaying());  // releasing
  // At most ten blocks of 44100 frames are rendered, so a release that does not end fails the test
  // instead of hanging it.
  for (int block = 0; block < 10 && m->IsPlaying(); ++block) m->Samples(out.data(), 0, 44100);
  EXPECT_FALSE(m->IsPlaying());
  m->Samples(out.data(), 0, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], 0.0);
}

TEST(MOscOPMRender, SamplesMatchNextSampleAndTwinVoices) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto a = NewMOscOPM(bank, draws);
  auto b = NewMOscOPM(bank, draws);
  a->SetFrequency(330.0);
  b->SetFrequency(330.0);
  a->SetNoteNo(64);
  b->SetNoteNo(64);
  std::vector<double> out(3000, 9.0);
  // The last argument is an end index, not a count: frames 1000 to 2999 are written, and the 9.0
  // before them must stay.
  a->Samples(out.data(), 1000, 3000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], 9.0);
  // The voice takes no phase offset, so 12345 must not alter the sample.
  for (int i = 1000; i < 3000; ++i) ASSERT_EQ(b->NextSampleOfs(12345), out[i]) << i;
  // An empty range changes nothing.
  a->Samples(out.data(), 50, 50);
  // A start past the end counts as empty too. If either call rendered a frame, a would run ahead
  // of b in the next check.
  a->Samples(out.data(), 60, 50);
  EXPECT_EQ(a->NextSample(), b->NextSample());
}

TEST(MOscOPMRender, SyncVariantsRenderAndLeaveTheSyncArray) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto a = NewMOscOPM(bank, draws);
  auto b = NewMOscOPM(bank, draws);
  a->SetNoteNo(69);
  b->SetNoteNo(69);
  std::vector<double> x(500), y(500);
  bool syncIn[500];
  bool syncOut[500];
  for (int i = 0; i < 500; ++i) syncIn[i] = syncOut[i] = (i % 7 == 0);
  // Two halves through the sync variants must join into what one plain call renders, so a set flag
  // must not restart the voice.
  a->SamplesWithSyncIn(x.data(), syncIn, 0, 250);
  a->SamplesWithSyncOut(x.data(), syncOut, 250, 500);
  b->Samples(y.data(), 0, 500);
  EXPECT_EQ(x, y);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(syncOut[i], i % 7 == 0);
}

// A voice tells its FM module its settings and notes whatever form it
// plays; the chip, made when the module first sounds, must then sound as a
// chip made with the module that took every call. Timbre 0 (what the chip
// starts with) as the built-in one (instant attacks, sustain level 0), slow
// attacks with the highest sustain level, and instant attacks with it and a
// noise LFO of the timbre's own.
TEST(MOscOPMRender, AChipMadeLateSoundsAsOneMadeAtOnce) {
  const std::string slowAttacks =
      "7 0  12 5 0 4 15 0 0 1 0 0 0  12 5 0 4 15 0 0 1 0 0 0  12 5 0 4 15 0 0 1 0 0 0  "
      "12 5 0 4 15 0 0 1 0 0 0  15 0 0 0 0 0 0 0 0";
  const std::string noiseLfo =
      "7 3  31 5 0 4 15 0 0 1 0 0 1  31 5 0 4 15 0 0 2 0 0 1  31 5 0 4 15 0 0 3 0 0 1  "
      "31 5 0 4 15 0 0 1 0 0 1  15 3 200 30 20 3 1 0 0";
  using Calls = std::function<void(MOscOPM&)>;
  // Each sequence leaves a different state for the late chip to take over: a retriggered note, a
  // velocity lowered during a note with LFO settings made after its release, settings after a
  // release with no note before it, and two notes in a row.
  const std::vector<Calls> sequences = {
      [](MOscOPM& m) {
        m.SetExpression(0.5);
        m.SetVelocity(90);
        m.NoteOn();
        m.NoteOff();
        m.NoteOn();
      },
      [](MOscOPM& m) {
        m.NoteOn();
        m.SetVelocity(40);
        m.NoteOff();
        m.SetWF(2);
        m.SetLFRQ(180);
        m.SetPMD(50);
        m.SetAMD(10);
        m.SetPMSAMS(5, 2);
        m.NoteOn();
        m.NoteOff();
      },
      [](MOscOPM& m) {
        m.NoteOff();
        m.SetVelocity(70);
        m.SetWF(3);
        m.SetPMD(90);
        m.SetPMSAMS(7, 3);
      },
      [](MOscOPM& m) {
        m.SetNoteNo(60);
        m.SetNoteNo(62);
        m.SetExpression(0.75);
      },
  };
  for (const std::string& timbre : {std::string(), slowAttacks, noiseLfo}) {
    // A new bank for each timbre keeps a redefined entry 0 out of the next round.
    MOscOPM::Bank bank;
    if (!timbre.empty()) {
      ASSERT_TRUE(bank.Define(0, MOscOPM::kTimberOPM, timbre));
    }
    for (std::size_t k = 0; k < sequences.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "timbre " << timbre.size() << " sequence " << k);
      // Each module has its own draws, since with a shared source one would take numbers that the
      // other then misses.
      MOscDraws earlyDraws;
      MOscDraws lateDraws;
      auto early = NewMOscOPM(bank, earlyDraws);
      auto late = NewMOscOPM(bank, lateDraws);
      // Asking for the chip makes it, so early has one before the calls. The late module must not
      // be asked through Fm() before HasChip is checked.
      early->Fm();
      sequences[k](*early);
      sequences[k](*late);
      EXPECT_FALSE(late->HasChip());
      // Sounding as the calls left it, then a note of its own and its release.
      std::vector<double> a(3000);
      std::vector<double> b(3000);
      bool sounded = false;
      for (int part = 0; part < 3; ++part) {
        if (part == 1) {
          for (MOscOPM* m : {early.get(), late.get()}) {
            m->SetWaveNo(0);
            m->SetFrequency(523.25);
            m->NoteOn();
          }
        } else if (part == 2) {
          early->NoteOff();
          late->NoteOff();
        }
        early->Samples(a.data(), 0, 3000);
        late->Samples(b.data(), 0, 3000);
        ASSERT_EQ(a, b) << "part " << part;
        // Two silent voices would also be equal, so at least one part has to give a sample other
        // than 0.
        sounded = sounded || a != std::vector<double>(3000, 0.0);
        EXPECT_EQ(early->IsPlaying(), late->IsPlaying()) << "part " << part;
      }
      EXPECT_TRUE(sounded);
      // The sources stay in step if both modules have drawn equally often, so making the chip late
      // must not add or drop a draw.
      EXPECT_EQ(earlyDraws.Next15(), lateDraws.Next15()) << "the same draws";
    }
  }
}

TEST(MOscOPMRender, ExpressionScalesTheChip) {
  MOscOPM::Bank bank;
  MOscDraws draws;
  auto m = NewMOscOPM(bank, draws);
  m->SetExpression(0.25);
  EXPECT_EQ(m->Fm()->amplevel, 4096);
}

}  // namespace
}  // namespace orvello

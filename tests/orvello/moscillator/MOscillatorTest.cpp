// Tests of the oscillator set: form selection and each form's samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/MOscMod.h"
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscfcnoise/MOscFcNoise.h"
#include "orvello/moscmod/moscfctri/MOscFcTri.h"
#include "orvello/moscmod/moscgblnoise/MOscGbLNoise.h"
#include "orvello/moscmod/moscgbsnoise/MOscGbSNoise.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscnoise/MOscNoise.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscpulse/MOscPulse.h"
#include "orvello/moscmod/moscsaw/MOscSaw.h"
#include "orvello/moscmod/moscsine/MOscSine.h"
#include "orvello/moscmod/mosctriangle/MOscTriangle.h"
#include "orvello/moscmod/moscwave/MOscWave.h"

namespace orvello {
namespace {

// The length of one cycle in phase units; a phase that reaches it has begun the next cycle.
constexpr std::int64_t kCycle = std::int64_t{1} << 30;
// Forms with their own sample generation here (14, the FM voice, has its own tests).
const std::int64_t kForms[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// Forms that follow a cycle and support hard sync.
const std::int64_t kTableForms[] = {0, 1, 2, 3, 5, 6, 10, 13};
// Forms whose sync variants ignore the sync array.
const std::int64_t kNoSyncForms[] = {4, 7, 8, 9, 11, 12};

// A set of the built-in definitions (with a random stream that no form here
// draws from).
std::unique_ptr<MOscillator> newSet() {
  // Both are made once, on the first call, and last until the program ends, so they outlive each
  // set made from them.
  static const MOscDefinitions definitions;
  static MOscDraws draws;
  return NewMOscillator(definitions, draws);
}

// A set with form selected and a pitch that moves every module along.
std::unique_ptr<MOscillator> setWith(std::int64_t form) {
  // The form comes first because SetForm returns the module that the later calls set up. Resetting
  // the phase last makes two sets of the same form start alike, which the tests that compare a
  // pair of sets rely on.
  auto s = newSet();
  IOscMod* m = s->SetForm(form);
  m->SetNoteNo(2);
  m->SetFrequency(523.2511306011972);
  m->ResetPhase();
  return s;
}

// Rebuilds the start of the noise table from the standard generator and compares exactly, so a
// change in the seed, in the order of draws or in the arithmetic shows at once.
TEST(MOscillatorTest, WhiteNoiseTakesTheFirstRandomDrawsAndDefinitionsStartWithTheDefaults) {
  // The table is read below without a set having been made in this test, so it is set up here
  // first.
  MOscillator::Boot();
  std::mt19937 gen(5489);
  for (std::int64_t i = 0; i < 8; ++i) {
    // Each entry uses two draws, a before b, in separate statements because their order matters.
    const auto a = static_cast<std::uint32_t>(gen());
    const auto b = static_cast<std::uint32_t>(gen());
    // Joins 27 bits of a and 26 bits of b into a 53-bit fraction from 0 up to but not including 1.
    // With a = 2^31 and b = 0 it is 2^26 * 2^26 / 2^53 = 0.5, and the table entry is 0.5 + 0.5 - 1
    // = 0.
    const double r = (static_cast<double>(a >> 5) * 67108864.0 + static_cast<double>(b >> 6)) /
                     9007199254740992.0;
    EXPECT_EQ(MOscNoise::TableEntry(i), (r + r) - 1) << i;
  }
  // A piece's definitions start with every package's built-in entry.
  const MOscDefinitions fresh;
  EXPECT_TRUE(fresh.gbWaves.Defined(0));
  EXPECT_TRUE(fresh.waves.Defined(0));
  EXPECT_TRUE(fresh.dpcm.Defined(0));
  EXPECT_EQ(fresh.fm.Timbre(0).size(), 55u);
  EXPECT_FALSE(fresh.waves.Defined(1));
}

// The order of the checks matters: Current and Mod make the module they return, so whatever must
// still be unmade is asked through Made beforehand.
TEST(MOscillatorTest, ModulesAreMadeOnFirstUseAndFormEightIsSlotSeven) {
  auto s = newSet();
  EXPECT_EQ(s->Form(), 3);
  for (std::int64_t f = 0; f <= MOscillator::kMaxForm; ++f) EXPECT_FALSE(s->Made(f)) << f;
  // Makes the first module of this set, since form 3 is selected from the start; the two checks
  // after it look at what came along with it.
  EXPECT_EQ(s->Current(), s->Mod(3));
  EXPECT_TRUE(s->Made(4)) << "the first pulse is made with the white noise it mixes";
  EXPECT_FALSE(s->Made(0));
  EXPECT_NE(dynamic_cast<MOscSine*>(s->Mod(0)), nullptr);
  EXPECT_NE(dynamic_cast<MOscSaw*>(s->Mod(1)), nullptr);
  EXPECT_NE(dynamic_cast<MOscTriangle*>(s->Mod(2)), nullptr);
  EXPECT_NE(dynamic_cast<MOscPulse*>(s->Mod(3)), nullptr);
  EXPECT_NE(dynamic_cast<MOscNoise*>(s->Mod(4)), nullptr);
  // Forms 3 and 5 share a class, so the type alone cannot tell them apart; the checks on Pulse and
  // FcPulse below do that.
  EXPECT_NE(dynamic_cast<MOscPulse*>(s->Mod(5)), nullptr);
  EXPECT_NE(dynamic_cast<MOscFcTri*>(s->Mod(6)), nullptr);
  EXPECT_NE(dynamic_cast<MOscFcNoise*>(s->Mod(7)), nullptr);
  EXPECT_EQ(s->Mod(8), s->Mod(7));
  EXPECT_NE(dynamic_cast<MOscFcDpcm*>(s->Mod(9)), nullptr);
  EXPECT_NE(dynamic_cast<MOscGbWave*>(s->Mod(10)), nullptr);
  EXPECT_NE(dynamic_cast<MOscGbLNoise*>(s->Mod(11)), nullptr);
  EXPECT_NE(dynamic_cast<MOscGbSNoise*>(s->Mod(12)), nullptr);
  EXPECT_NE(dynamic_cast<MOscWave*>(s->Mod(13)), nullptr);
  EXPECT_NE(dynamic_cast<MOscOPM*>(s->Mod(14)), nullptr);
  // Only the first pulse mixes the set's own white noise.
  EXPECT_EQ(s->Pulse().modNoise, &s->Noise());
  EXPECT_EQ(s->FcPulse().modNoise, nullptr);
  // The casts bring both sides to the interface pointer that Mod returns, so that the comparison
  // is of the same object seen through the same type.
  EXPECT_EQ(static_cast<IOscMod*>(&s->Pulse()), s->Mod(3));
  EXPECT_EQ(static_cast<IOscMod*>(&s->FcPulse()), s->Mod(5));
  EXPECT_EQ(static_cast<IOscMod*>(&s->OPM()), s->Mod(14));
  // Two sets share nothing but tables.
  auto t = newSet();
  EXPECT_NE(t->Mod(3), s->Mod(3));
}

// A module made when it is first played sounds as one made with the set:
// the note-ons before reach it as the last note number (its rate), and the
// FM voice's chip, made when it first sounds, as the key they left.
TEST(MOscillatorTest, AModuleMadeLateSoundsAsOneMadeWithTheSet) {
  // The early set makes its modules and the FM chip before any note, the late one only when a form
  // is selected. Both get the same notes, and their samples must then agree exactly.
  for (const std::int64_t form : {7, 8, 9, 11, 12, 14}) {
    auto early = newSet();
    auto late = newSet();
    for (std::int64_t f = 0; f <= MOscillator::kMaxForm; ++f) early->Mod(f);
    early->OPM().Fm();
    // The sequence ends in a new note after a key-off, so the late chip has to take up the last
    // key state and not merely the first note. Note 1 is the one whose rate must reach the noise
    // modules.
    for (MOscillator* s : {early.get(), late.get()}) {
      s->NoteOn(60);
      s->NoteOn(5);
      s->OPM().NoteOff();
      s->NoteOn(1);
    }
    // The note loop has already asked the late set for its FM module through OPM(), so for form 14
    // it is the chip that must still be unmade.
    if (form == 14) {
      EXPECT_FALSE(late->OPM().HasChip());
    } else {
      EXPECT_FALSE(late->Made(form)) << form;
    }
    std::vector<double> a(512);
    std::vector<double> b(512);
    early->SetForm(form)->Samples(a.data(), 0, 512);
    late->SetForm(form)->Samples(b.data(), 0, 512);
    EXPECT_EQ(a, b) << "form " << form;
    auto* mod = static_cast<MOscMod*>(late->Current());
    EXPECT_EQ(mod->FreqShift(), static_cast<MOscMod*>(early->Current())->FreqShift()) << form;
    if (form != 14) {
      // A fresh set without notes must have another rate. If it had the same one, the two sets
      // would agree even with the note number lost.
      EXPECT_NE(mod->FreqShift(), static_cast<MOscMod*>(newSet()->Mod(form))->FreqShift())
          << "form " << form << " took the note-on's rate";
    } else {
      // Two silent voices would be equal as well, so the output must not be all zeros.
      EXPECT_NE(a, std::vector<double>(512, 0.0)) << "the FM voice is keyed";
    }
  }
}

// Form numbers above 14 select form 14, and Form() reports the number after that limit. Forms 7
// and 8 share one module, and selecting either sets its tap, so going back to 7 must bring the
// long tap back.
TEST(MOscillatorTest, SetFormClampsAndSwitchesTheFamicomNoiseMode) {
  auto s = newSet();
  for (const std::int64_t f : {14, 15, 100}) {
    EXPECT_EQ(s->SetForm(f), s->Mod(14)) << f;
    EXPECT_EQ(s->Form(), 14) << f;
  }
  IOscMod* longNoise = s->SetForm(7);
  EXPECT_EQ(s->FcNoise().snz, MOscFcNoise::kLongTap);
  IOscMod* shortNoise = s->SetForm(8);
  EXPECT_EQ(shortNoise, longNoise);
  // Form() still tells 7 and 8 apart, although Current() returns the same module for both.
  EXPECT_EQ(s->Form(), 8);
  EXPECT_EQ(s->Current(), longNoise);
  EXPECT_EQ(s->FcNoise().snz, MOscFcNoise::kShortTap);
  s->SetForm(7);
  EXPECT_EQ(s->FcNoise().snz, MOscFcNoise::kLongTap);
}

// The rate from SetNoiseFreq is first overridden with a shift of 7; selecting form 4 must put the
// earlier one back, 0.25 * 2^30 = 268435456.
TEST(MOscillatorTest, SelectingWhiteNoiseRestoresItsRate) {
  auto s = newSet();
  s->Noise().SetNoiseFreq(0.25);
  s->Noise().SetFreqShift(7);
  s->SetForm(4);
  EXPECT_EQ(s->Noise().FreqShift(), static_cast<std::int64_t>(0.25 * 1073741824.0));
}

// Both sets play nine samples and then get the same ResetPhase. The ordinary set goes back to 0,
// while the one marked with AsLFO stays at 9.
TEST(MOscillatorTest, AnLfoSetKeepsItsNoisePositionAcrossNotes) {
  auto sound = newSet();
  auto lfo = newSet();
  lfo->AsLFO();
  for (MOscillator* s : {sound.get(), lfo.get()}) {
    IOscMod* m = s->SetForm(4);
    for (int i = 0; i < 9; ++i) m->NextSample();
    m->ResetPhase();
  }
  EXPECT_EQ(sound->Noise().Phase(), 0);
  EXPECT_EQ(lfo->Noise().Phase(), 9);
}

TEST(MOscillatorTest, SelectingAFormNeitherResetsNorAdvancesAModule) {
  auto s = newSet();
  auto* sine = dynamic_cast<MOscSine*>(s->SetForm(0));
  ASSERT_NE(sine, nullptr);
  for (int i = 0; i < 5; ++i) sine->NextSample();
  const std::int64_t phase = sine->Phase();
  // The phase has to have moved off 0, or a reset by SetForm would pass for an unchanged phase.
  ASSERT_NE(phase, 0);
  s->SetForm(1);
  s->SetForm(0);
  EXPECT_EQ(sine->Phase(), phase);
}

// The arguments are a start and an end, the end not included, and they index the buffer itself.
// The two calls cover frames 5 to 39 and 40 to 58, so the second must carry on where the first
// stopped.
TEST(MOscillatorTest, SamplesWriteExactlyTheirRangeAndMatchFrameByFrame) {
  constexpr double kSentinel = 7.0;
  for (const std::int64_t form : kForms) {
    auto block = setWith(form);
    auto single = setWith(form);
    std::vector<double> out(64, kSentinel);
    block->Current()->Samples(out.data(), 5, 40);
    block->Current()->Samples(out.data(), 40, 59);
    // The single set advances only for frames inside the range, 54 times in all, which keeps it
    // level with the block set for the checks that follow.
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i < 5 || i >= 59) {
        EXPECT_EQ(out[i], kSentinel) << "form " << form << " frame " << i;
      } else {
        EXPECT_EQ(out[i], single->Current()->NextSample()) << "form " << form << " frame " << i;
      }
    }
    // An empty or reversed range writes and moves nothing.
    block->Current()->Samples(out.data(), 10, 10);
    // The start lies after the end here. The 20 samples compared next show that neither this call
    // nor the empty one moved the module.
    block->Current()->Samples(out.data(), 30, 20);
    EXPECT_EQ(out[59], kSentinel);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(block->Current()->NextSample(), single->Current()->NextSample())
          << "form " << form << " after empty ranges, frame " << i;
    }
  }
}

TEST(MOscillatorTest, SyncOutMarksEachNewCycleIncludingExactlyOneCycle) {
  for (const std::int64_t form : kTableForms) {
    auto s = setWith(form);
    IOscMod* m = s->Current();
    m->SetFrequency(0.0);
    ASSERT_EQ(m->Frequency(), 0.0);
    // A quarter of a cycle per frame: the fourth frame ends exactly on 2^30.
    auto plain = setWith(form);
    // The test divides by the factor 24347 that it multiplies by again below. The product must
    // truncate to exactly 2^28: with one unit less, four frames would end at 2^30 - 4 and the new
    // cycle would be marked a frame late.
    const double step = static_cast<double>(kCycle / 4) / 24347.0;
    m->SetFrequency(step);
    plain->Current()->SetFrequency(step);
    ASSERT_EQ(kCycle / 4 - static_cast<std::int64_t>(step * 24347.0), 0) << "exact quarter";
    std::vector<double> out(12);
    std::vector<double> ref(12);
    // Left unset on purpose of the check: the call has to write false as well as true, since the
    // 12 entries are all read below.
    bool sync[12];
    m->SamplesWithSyncOut(out.data(), sync, 0, 12);
    plain->Current()->Samples(ref.data(), 0, 12);
    // From phase 0, four steps of 2^28 reach 2^30, so frames 3, 7 and 11 are marked: the mark sits
    // on the frame whose step completes the cycle.
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(sync[i], i % 4 == 3) << "form " << form << " frame " << i;
    }
    // Reporting the cycles must not change the sound.
    EXPECT_EQ(out, ref) << "form " << form;
  }
}

// A sync mark acts before its own frame is read, so frame 17 is already the first of the new
// cycle. The reference does the same by hand: frames 0 to 16, a phase reset, then 17 to 39. The
// mark on frame 0 changes nothing, as the phase is already at its start.
TEST(MOscillatorTest, SyncInRestartsTheCycleOnItsFrames) {
  for (const std::int64_t form : kTableForms) {
    auto slave = setWith(form);
    auto restarted = setWith(form);
    bool sync[40] = {};
    sync[0] = true;
    sync[17] = true;
    std::vector<double> out(40);
    slave->Current()->SamplesWithSyncIn(out.data(), sync, 0, 40);
    std::vector<double> ref(40);
    restarted->Current()->Samples(ref.data(), 0, 17);
    restarted->Current()->ResetPhase();
    restarted->Current()->Samples(ref.data(), 17, 40);
    EXPECT_EQ(out, ref) << "form " << form;
  }
}

TEST(MOscillatorTest, NoiseAndSampleModulesIgnoreTheSyncArray) {
  for (const std::int64_t form : kNoSyncForms) {
    auto a = setWith(form);
    auto b = setWith(form);
    auto c = setWith(form);
    bool in[30];
    bool outSync[30];
    // The two patterns differ from one another and hold both values, so a module that obeyed the
    // first or wrote to the second would show.
    for (int i = 0; i < 30; ++i) {
      in[i] = i % 3 == 0;
      outSync[i] = i % 2 == 0;
    }
    std::vector<double> x(30);
    std::vector<double> y(30);
    std::vector<double> z(30);
    a->Current()->SamplesWithSyncIn(x.data(), in, 0, 30);
    b->Current()->SamplesWithSyncOut(y.data(), outSync, 0, 30);
    c->Current()->Samples(z.data(), 0, 30);
    EXPECT_EQ(x, z) << "form " << form;
    EXPECT_EQ(y, z) << "form " << form;
    // For these forms the output array must come back as it was filled, not cleared.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(outSync[i], i % 2 == 0) << "form " << form << " " << i;
  }
}

// An offset of one cycle backwards is the same place in the cycle, so a negative position has to
// wrap round before the table is read. The 300 frames check this at many phases, not just at the
// start.
TEST(MOscillatorTest, AFullCycleOffsetReadsLikeNoOffset) {
  for (const std::int64_t form : kTableForms) {
    auto a = setWith(form);
    auto b = setWith(form);
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(a->Current()->NextSampleOfs(-kCycle), b->Current()->NextSampleOfs(0))
          << "form " << form << " frame " << i;
    }
  }
}

TEST(MOscillatorTest, ZeroFrequencyHoldsATableModuleOnOneEntry) {
  for (const std::int64_t form : kTableForms) {
    auto s = setWith(form);
    IOscMod* m = s->Current();
    // Moves the phase off its reset position first, so the held value is not just the one a
    // restart would give.
    m->AddPhase(3);
    m->SetFrequency(0.0);
    const double first = m->NextSample();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(m->NextSample(), first) << "form " << form;
  }
}

}  // namespace
}  // namespace orvello

// Tests that a voice builds what it plays: modules and the FM chip made when first used sound as made up front.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "orvello/mchannel/MChannel.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"

#include "support/Voices.h"

namespace orvello {
namespace {

constexpr std::int64_t kFrames = 8192;

// Two voices of two renders of their own (each FM chip draws from its
// render's stream): one with every module and both FM chips made up front,
// one that makes them as it goes.
struct Twins {
  testsupport::Voices earlyVoices{kFrames, 1, 1};
  testsupport::Voices lateVoices{kFrames, 1, 1};
  MChannel early{earlyVoices.context};
  MChannel late{lateVoices.context};

  Twins() {
    early.SetLFOFMSF(1, 0);
    late.SetLFOFMSF(1, 0);
    for (MOscillator* set : {early.oscSet1.get(), early.oscSet2.get()}) {
      for (std::int64_t f = 0; f <= MOscillator::kMaxForm; ++f) set->Mod(f);
      set->OPM().Fm();
    }
  }

  void Both(const std::function<void(MChannel&)>& call) {
    call(early);
    call(late);
  }

  // Renders frames into both voices' own mixes and says whether they agree
  // and whether anything sounded.
  void ExpectSameSound(std::int64_t frames, const char* what) {
    std::vector<double> a(2 * kFrames, 0.0);
    std::vector<double> b(2 * kFrames, 0.0);
    early.Samples(a.data(), earlyVoices.work.data(), kFrames, 0, frames);
    late.Samples(b.data(), lateVoices.work.data(), kFrames, 0, frames);
    ASSERT_EQ(a, b) << what;
    heard = heard || a != std::vector<double>(2 * kFrames, 0.0);
  }

  bool heard = false;
};

// A voice plays pulse notes with a velocity, an expression, a noise rate
// and the hardware LFO set, then every form in turn, and the LFO through
// forms that draw (the white noise, the FM voice with a noise LFO).
TEST(MChannelModules, AVoiceThatMakesItsModulesLateSoundsAsOneThatMadeThemFirst) {
  Twins t;
  // waveform 3 (noise), frequency 200, PMD 40, AMD 20, PMS 3, AMS 1
  const std::int64_t noiseLfo = (3LL << 27) | (200LL << 19) | (40LL << 12) | (20LL << 5) | (3 << 2) | 1;
  t.Both([&](MChannel& ch) {
    ch.SetExpression(100);
    ch.SetNoiseFreq(20);
    ch.SetHwLfo(noiseLfo);
    ch.NoteOn(60, 90);
  });
  t.ExpectSameSound(3000, "pulse");
  t.Both([](MChannel& ch) {
    ch.NoteOff(60);
    ch.NoteOn(35, 70);
    ch.NoteOff(35);
  });
  for (const std::int64_t form : {7, 14, 11, 9, 12, 8, 13, 10, 4, 0, 6, 5, 1, 2, 3, 14}) {
    SCOPED_TRACE(form);
    t.Both([&](MChannel& ch) { ch.SetForm(form, 0); });
    t.ExpectSameSound(500, "the form selected, before its note");
    t.Both([&](MChannel& ch) { ch.NoteOn(48 + form, 100); });
    t.ExpectSameSound(3000, "a note");
    t.Both([&](MChannel& ch) { ch.NoteOff(48 + form); });
    t.ExpectSameSound(1000, "its release");
  }
  for (const std::int64_t lfoForm : {5, 15, 8, 12}) {
    SCOPED_TRACE(lfoForm);
    t.Both([&](MChannel& ch) {
      ch.SetForm(3, 0);
      ch.SetLFOFMSF(lfoForm, 0);
      ch.SetLFODPWD(60, 7.0);
      ch.SetLFOTarget(0);
      ch.NoteOn(64, 100);
    });
    t.ExpectSameSound(4000, "a pitch LFO");
    t.Both([](MChannel& ch) { ch.NoteOff(64); });
  }
  EXPECT_TRUE(t.heard);
  EXPECT_EQ(t.earlyVoices.draws.Next15(), t.lateVoices.draws.Next15()) << "the same draws";
}

// What the voice does not play, it does not make.
TEST(MChannelModules, APulseVoiceMakesNoFmChipAndAnLfoOnlyItsForm) {
  testsupport::Voices voices(kFrames);
  MChannel ch(voices.context);
  ch.SetHwLfo(0);
  ch.NoteOn(60, 100);
  ch.NoteOff(60);
  ch.SetLFOFMSF(3, 0);  // the triangle
  ch.SetLFODPWD(20, 5.0);
  std::vector<double> out(2 * kFrames);
  ch.Samples(out.data(), voices.work.data(), kFrames, 0, 1000);
  EXPECT_FALSE(ch.oscSet1->OPM().HasChip());
  for (std::int64_t f = 0; f <= MOscillator::kMaxForm; ++f) {
    const bool made = f == MOscillator::kPulse || f == MOscillator::kNoise ||
                      f == MOscillator::kOPM;
    EXPECT_EQ(ch.oscSet1->Made(f), made) << "tone set, form " << f;
    const bool lfoMade = f == MOscillator::kTriangle || f == MOscillator::kNoise;
    EXPECT_EQ(ch.oscSet2->Made(f), lfoMade) << "LFO set, form " << f;
  }
}

}  // namespace
}  // namespace orvello

// Tests of an event: the codes and operands each setter stores.
#include "orvello/mevent/MEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvello {
namespace {

TEST(MEventTest, FreshEventIsNopAtGivenPosition) {
  const MEvent e = NewMEvent(7, 123);
  EXPECT_EQ(e.status, MEventStatus::Nop);
  EXPECT_EQ(e.delta, 7);
  EXPECT_EQ(e.tick, 123u);
  EXPECT_EQ(e.data0, 0);
  EXPECT_EQ(e.data1, 0);
}

// Every setter stores its own code (the numbers are the file format of a
// track) and replaces both operands: a single-operand setter clears data1.
TEST(MEventTest, SettersStoreTheirCodeAndBothOperands) {
  struct Case {
    std::string name;
    std::function<void(MEvent&)> set;
    std::int64_t status, data0, data1;
  };
  const std::vector<Case> cases = {
      {"EOT", [](MEvent& e) { e.SetEOT(); }, 0, 0, 0},
      {"NoteOn", [](MEvent& e) { e.SetNoteOn(60, 100); }, 2, 60, 100},
      {"NoteOff", [](MEvent& e) { e.SetNoteOff(60, 90); }, 3, 60, 90},
      {"Tempo", [](MEvent& e) { e.SetTempo(150); }, 4, 15000, 0},
      {"Note", [](MEvent& e) { e.SetNote(61); }, 6, 61, 0},
      {"Form", [](MEvent& e) { e.SetForm(10, 3); }, 7, 10, 3},
      {"Env1Atk", [](MEvent& e) { e.SetEnvelope1Atk(5); }, 8, 5, 0},
      {"Env1Point", [](MEvent& e) { e.SetEnvelope1Point(6, 64); }, 9, 6, 64},
      {"Env1Rel", [](MEvent& e) { e.SetEnvelope1Rel(8); }, 10, 8, 0},
      {"NoiseFreq", [](MEvent& e) { e.SetNoiseFreq(12); }, 11, 12, 0},
      {"PWM", [](MEvent& e) { e.SetPWM(-40); }, 12, -40, 0},
      {"Pan", [](MEvent& e) { e.SetPan(32); }, 13, 32, 0},
      {"Formant", [](MEvent& e) { e.SetFormant(-1); }, 14, -1, 0},
      {"Detune", [](MEvent& e) { e.SetDetune(-25); }, 15, -25, 0},
      {"LFOFMSF", [](MEvent& e) { e.SetLFOFMSF(-4, 2); }, 16, -4, 2},
      {"LFODPWD", [](MEvent& e) { e.SetLFODPWD(20, 96); }, 17, 20, 96},
      {"LFODLTM", [](MEvent& e) { e.SetLFODLTM(48, 3); }, 18, 48, 3},
      {"LFOTarget", [](MEvent& e) { e.SetLFOTarget(2); }, 19, 2, 0},
      {"LPFSWTAMT", [](MEvent& e) { e.SetLPFSWTAMT(1, -64); }, 20, 1, -64},
      {"LPFFRQRES", [](MEvent& e) { e.SetLPFFRQRES(100, 50); }, 21, 100, 50},
      {"Close", [](MEvent& e) { e.SetClose(); }, 22, 0, 0},
      {"VolMode", [](MEvent& e) { e.SetVolMode(2); }, 23, 2, 0},
      {"Env2Atk", [](MEvent& e) { e.SetEnvelope2Atk(5); }, 24, 5, 0},
      {"Env2Point", [](MEvent& e) { e.SetEnvelope2Point(6, 64); }, 25, 6, 64},
      {"Env2Rel", [](MEvent& e) { e.SetEnvelope2Rel(8); }, 26, 8, 0},
      {"Input", [](MEvent& e) { e.SetInput(5, 1); }, 27, 5, 1},
      {"Output", [](MEvent& e) { e.SetOutput(2, 3); }, 28, 2, 3},
      {"Expression", [](MEvent& e) { e.SetExpression(90); }, 29, 90, 0},
      {"Ring", [](MEvent& e) { e.SetRing(4, 2); }, 30, 4, 2},
      {"Sync", [](MEvent& e) { e.SetSync(1, 0); }, 31, 1, 0},
      {"Portamento", [](MEvent& e) { e.SetPortamento(-12, 96); }, 32, -12, 96},
      {"MidiPort", [](MEvent& e) { e.SetMidiPort(2); }, 33, 2, 0},
      {"MidiPortRate", [](MEvent& e) { e.SetMidiPortRate(64); }, 34, 64, 0},
      {"PortBase", [](MEvent& e) { e.SetPortBase(60); }, 35, 60, 0},
      {"Poly", [](MEvent& e) { e.SetPoly(4); }, 36, 4, 0},
      {"SoundOff", [](MEvent& e) { e.SetSoundOff(); }, 37, 0, 0},
      {"ResetAll", [](MEvent& e) { e.SetResetAll(); }, 38, 0, 0},
      {"HwLfo", [](MEvent& e) { e.SetHwLfo(0, 0, 0, 0, 0, 3); }, 39, 3, 0},
  };
  for (const auto& c : cases) {
    MEvent e = NewMEvent(11, 22);
    e.data0 = 777;
    e.data1 = 888;
    c.set(e);
    EXPECT_EQ(static_cast<std::int64_t>(e.status), c.status) << c.name;
    EXPECT_EQ(e.data0, c.data0) << c.name;
    EXPECT_EQ(e.data1, c.data1) << c.name;
    EXPECT_EQ(e.delta, 11) << c.name << ": setters leave the delta";
    EXPECT_EQ(e.tick, 22u) << c.name << ": setters leave the tick";
  }
}

TEST(MEventTest, SetDeltaChangesDeltaAlone) {
  MEvent e = NewMEvent(0, 5);
  e.SetNoteOn(60, 100);
  e.SetDelta(-3);
  EXPECT_EQ(e.delta, -3);
  EXPECT_EQ(e.status, MEventStatus::NoteOn);
  EXPECT_EQ(e.data0, 60);
  EXPECT_EQ(e.data1, 100);
}

TEST(MEventTest, HardwareLfoPackingMasksEachFieldToItsWidth) {
  struct Case {
    std::int64_t wave, freq, pmd, amd, pms, ams, packed;
  };
  const std::vector<Case> cases = {
      {2, 200, 100, 0, 5, 1, 373702677},
      // A frequency of 256 is masked to 0.
      {2, 256, 100, 0, 5, 1, 373702677 - 200 * (1 << 19)},
      // One field at a time at its maximum: the bit layout.
      {3, 0, 0, 0, 0, 0, 3LL << 27},
      {0, 255, 0, 0, 0, 0, 255LL << 19},
      {0, 0, 127, 0, 0, 0, 127LL << 12},
      {0, 0, 0, 127, 0, 0, 127LL << 5},
      {0, 0, 0, 0, 7, 0, 7LL << 2},
      {0, 0, 0, 0, 0, 3, 3},
      // Excess bits of every argument vanish; nothing spills over.
      {4, 256, 128, 128, 8, 4, 0},
      {-1, -1, -1, -1, -1, -1, (1LL << 29) - 1},
  };
  for (const auto& c : cases) {
    MEvent e;
    e.SetHwLfo(c.wave, c.freq, c.pmd, c.amd, c.pms, c.ams);
    EXPECT_EQ(e.status, MEventStatus::HwLfo);
    EXPECT_EQ(e.HwLfoData(), c.packed)
        << c.wave << " " << c.freq << " " << c.pmd << " " << c.amd << " " << c.pms << " "
        << c.ams;
    EXPECT_EQ(e.data1, 0);
  }
}

TEST(MEventTest, TempoIsStoredInTruncatedHundredths) {
  struct Case {
    double tempo;
    std::int64_t stored;
  };
  const std::vector<Case> cases = {
      {120.555, 12055},
      {1, 100},
      {120, 12000},
      {0.009, 0},
      // Values no integer can hold saturate; NaN becomes 0.
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {-1e300, std::numeric_limits<std::int64_t>::min()},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    MEvent e;
    e.SetTempo(c.tempo);
    EXPECT_EQ(e.data0, c.stored) << c.tempo;
  }
  MEvent e;
  e.SetTempo(120.555);
  EXPECT_EQ(e.Tempo(), 120.55);
}

}  // namespace
}  // namespace orvello

#pragma once

#include <cstdint>

namespace orvello {

// One timed event of a track: what to do (status), two integer operands, and
// the distance in ticks from the previous event of the same list. Events carry
// integers only; the track converts them to samples and cents when they fire.
class MEvent {
 public:
  // Status codes. 5 is unassigned; playback ignores it and anything above 39.
  static constexpr std::int64_t StatusEOT = 0;
  static constexpr std::int64_t StatusNop = 1;
  static constexpr std::int64_t StatusNoteOn = 2;
  static constexpr std::int64_t StatusNoteOff = 3;
  static constexpr std::int64_t StatusTempo = 4;
  static constexpr std::int64_t StatusUnassigned = 5;
  static constexpr std::int64_t StatusNote = 6;
  static constexpr std::int64_t StatusForm = 7;
  static constexpr std::int64_t StatusEnvelope1Atk = 8;
  static constexpr std::int64_t StatusEnvelope1Point = 9;
  static constexpr std::int64_t StatusEnvelope1Rel = 10;
  static constexpr std::int64_t StatusNoiseFreq = 11;
  static constexpr std::int64_t StatusPWM = 12;
  static constexpr std::int64_t StatusPan = 13;
  static constexpr std::int64_t StatusFormant = 14;
  static constexpr std::int64_t StatusDetune = 15;
  static constexpr std::int64_t StatusLFOFMSF = 16;
  static constexpr std::int64_t StatusLFODPWD = 17;
  static constexpr std::int64_t StatusLFODLTM = 18;
  static constexpr std::int64_t StatusLFOTarget = 19;
  static constexpr std::int64_t StatusLPFSWTAMT = 20;
  static constexpr std::int64_t StatusLPFFRQRES = 21;
  static constexpr std::int64_t StatusClose = 22;
  static constexpr std::int64_t StatusVolMode = 23;
  static constexpr std::int64_t StatusEnvelope2Atk = 24;
  static constexpr std::int64_t StatusEnvelope2Point = 25;
  static constexpr std::int64_t StatusEnvelope2Rel = 26;
  static constexpr std::int64_t StatusInput = 27;
  static constexpr std::int64_t StatusOutput = 28;
  static constexpr std::int64_t StatusExpression = 29;
  static constexpr std::int64_t StatusRing = 30;
  static constexpr std::int64_t StatusSync = 31;
  static constexpr std::int64_t StatusPortamento = 32;
  static constexpr std::int64_t StatusMidiPort = 33;
  static constexpr std::int64_t StatusMidiPortRate = 34;
  static constexpr std::int64_t StatusPortBase = 35;
  static constexpr std::int64_t StatusPoly = 36;
  static constexpr std::int64_t StatusSoundOff = 37;
  static constexpr std::int64_t StatusResetAll = 38;
  static constexpr std::int64_t StatusHwLfo = 39;

  // Hardware-LFO word (code 39), high to low:
  //   bits 27-28 waveform | 19-26 frequency | 12-18 PM depth |
  //   bits 5-11 AM depth  | 2-4 PM sensitivity | 0-1 AM sensitivity
  // Each argument is masked to its width before shifting.
  static constexpr int kHwLfoWaveShift = 27;
  static constexpr std::int64_t kHwLfoWaveMask = 0x3;
  static constexpr int kHwLfoFreqShift = 19;
  static constexpr std::int64_t kHwLfoFreqMask = 0xFF;
  static constexpr int kHwLfoPmdShift = 12;
  static constexpr std::int64_t kHwLfoPmdMask = 0x7F;
  static constexpr int kHwLfoAmdShift = 5;
  static constexpr std::int64_t kHwLfoAmdMask = 0x7F;
  static constexpr int kHwLfoPmsShift = 2;
  static constexpr std::int64_t kHwLfoPmsMask = 0x7;
  static constexpr int kHwLfoAmsShift = 0;
  static constexpr std::int64_t kHwLfoAmsMask = 0x3;

  // Packs the six hardware-LFO fields into one code-39 operand.
  static constexpr std::int64_t PackHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd,
                                          std::int64_t amd, std::int64_t pms, std::int64_t ams) {
    return ((wave & kHwLfoWaveMask) << kHwLfoWaveShift) |
           ((freq & kHwLfoFreqMask) << kHwLfoFreqShift) |
           ((pmd & kHwLfoPmdMask) << kHwLfoPmdShift) | ((amd & kHwLfoAmdMask) << kHwLfoAmdShift) |
           ((pms & kHwLfoPmsMask) << kHwLfoPmsShift) | ((ams & kHwLfoAmsMask) << kHwLfoAmsShift);
  }

  std::int64_t delta = 0;
  std::int64_t status = StatusNop;
  std::int64_t data0 = 0;
  std::int64_t data1 = 0;
  std::uint64_t tick = 0;

  // Setters: each replaces status, data0 and data1 together.
  void SetDelta(std::int64_t d) { delta = d; }
  void SetEOT() { set(StatusEOT, 0, 0); }
  void SetNoteOn(std::int64_t noteNo, std::int64_t velocity) {
    set(StatusNoteOn, noteNo, velocity);
  }
  void SetNoteOff(std::int64_t noteNo, std::int64_t velocity) {
    set(StatusNoteOff, noteNo, velocity);
  }
  // Stored as hundredths of a beat per minute, truncated.
  void SetTempo(double tempo);
  void SetNote(std::int64_t noteNo) { set(StatusNote, noteNo, 0); }
  void SetForm(std::int64_t form, std::int64_t subForm) { set(StatusForm, form, subForm); }
  void SetEnvelope1Atk(std::int64_t attack) { set(StatusEnvelope1Atk, attack, 0); }
  void SetEnvelope1Point(std::int64_t time, std::int64_t level) {
    set(StatusEnvelope1Point, time, level);
  }
  void SetEnvelope1Rel(std::int64_t release) { set(StatusEnvelope1Rel, release, 0); }
  void SetNoiseFreq(std::int64_t freq) { set(StatusNoiseFreq, freq, 0); }
  void SetPWM(std::int64_t width) { set(StatusPWM, width, 0); }
  void SetPan(std::int64_t pan) { set(StatusPan, pan, 0); }
  void SetFormant(std::int64_t vowel) { set(StatusFormant, vowel, 0); }
  void SetDetune(std::int64_t detune) { set(StatusDetune, detune, 0); }
  void SetLFOFMSF(std::int64_t form, std::int64_t subForm) { set(StatusLFOFMSF, form, subForm); }
  void SetLFODPWD(std::int64_t depth, std::int64_t width) { set(StatusLFODPWD, depth, width); }
  void SetLFODLTM(std::int64_t delay, std::int64_t time) { set(StatusLFODLTM, delay, time); }
  void SetLFOTarget(std::int64_t target) { set(StatusLFOTarget, target, 0); }
  void SetLPFSWTAMT(std::int64_t swt, std::int64_t amt) { set(StatusLPFSWTAMT, swt, amt); }
  void SetLPFFRQRES(std::int64_t frq, std::int64_t res) { set(StatusLPFFRQRES, frq, res); }
  void SetClose() { set(StatusClose, 0, 0); }
  void SetVolMode(std::int64_t mode) { set(StatusVolMode, mode, 0); }
  void SetEnvelope2Atk(std::int64_t attack) { set(StatusEnvelope2Atk, attack, 0); }
  void SetEnvelope2Point(std::int64_t time, std::int64_t level) {
    set(StatusEnvelope2Point, time, level);
  }
  void SetEnvelope2Rel(std::int64_t release) { set(StatusEnvelope2Rel, release, 0); }
  void SetInput(std::int64_t sens, std::int64_t pipe) { set(StatusInput, sens, pipe); }
  void SetOutput(std::int64_t mode, std::int64_t pipe) { set(StatusOutput, mode, pipe); }
  void SetExpression(std::int64_t expression) { set(StatusExpression, expression, 0); }
  void SetRing(std::int64_t sens, std::int64_t pipe) { set(StatusRing, sens, pipe); }
  void SetSync(std::int64_t mode, std::int64_t pipe) { set(StatusSync, mode, pipe); }
  void SetPortamento(std::int64_t depth, std::int64_t len) { set(StatusPortamento, depth, len); }
  void SetMidiPort(std::int64_t mode) { set(StatusMidiPort, mode, 0); }
  void SetMidiPortRate(std::int64_t rate) { set(StatusMidiPortRate, rate, 0); }
  void SetPortBase(std::int64_t base) { set(StatusPortBase, base, 0); }
  void SetPoly(std::int64_t voices) { set(StatusPoly, voices, 0); }
  void SetSoundOff() { set(StatusSoundOff, 0, 0); }
  void SetResetAll() { set(StatusResetAll, 0, 0); }
  void SetHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd, std::int64_t amd,
                std::int64_t pms, std::int64_t ams) {
    set(StatusHwLfo, PackHwLfo(wave, freq, pmd, amd, pms, ams), 0);
  }

  // Accessors; none checks the status.
  std::int64_t Delta() const { return delta; }
  std::int64_t Status() const { return status; }
  std::int64_t NoteNo() const { return data0; }
  std::int64_t Velocity() const { return data1; }
  double Tempo() const { return static_cast<double>(data0) / 100.0; }
  std::int64_t Form() const { return data0; }
  std::int64_t SubForm() const { return data1; }
  std::int64_t EnvelopeA() const { return data0; }
  std::int64_t EnvelopeT() const { return data0; }
  std::int64_t EnvelopeL() const { return data1; }
  std::int64_t EnvelopeR() const { return data0; }
  std::int64_t NoiseFreq() const { return data0; }
  std::int64_t PWM() const { return data0; }
  std::int64_t Pan() const { return data0; }
  std::int64_t Vowel() const { return data0; }
  std::int64_t Detune() const { return data0; }
  std::int64_t LFOForm() const { return data0; }
  std::int64_t LFOSubForm() const { return data1; }
  std::int64_t LFODepth() const { return data0; }
  std::int64_t LFOWidth() const { return data1; }
  std::int64_t LFODelay() const { return data0; }
  std::int64_t LFOTime() const { return data1; }
  std::int64_t LFOTarget() const { return data0; }
  std::int64_t LPFSwt() const { return data0; }
  std::int64_t LPFAmt() const { return data1; }
  std::int64_t LPFFrq() const { return data0; }
  std::int64_t LPFRes() const { return data1; }
  std::int64_t VolMode() const { return data0; }
  std::int64_t Expression() const { return data0; }
  std::int64_t InputSens() const { return data0; }
  std::int64_t InputPipe() const { return data1; }
  std::int64_t OutputMode() const { return data0; }
  std::int64_t OutputPipe() const { return data1; }
  std::int64_t RingSens() const { return data0; }
  std::int64_t RingInput() const { return data1; }
  std::int64_t SyncMode() const { return data0; }
  std::int64_t SyncPipe() const { return data1; }
  std::int64_t PorDepth() const { return data0; }
  std::int64_t PorLen() const { return data1; }
  std::int64_t MidiPort() const { return data0; }
  std::int64_t MidiPortRate() const { return data0; }
  std::int64_t PortBase() const { return data0; }
  std::int64_t VoiceCount() const { return data0; }
  std::int64_t HwLfoData() const { return data0; }

 private:
  void set(std::int64_t s, std::int64_t d0, std::int64_t d1) {
    status = s;
    data0 = d0;
    data1 = d1;
  }
};

// A fresh event: no operation, operands 0, at the given position.
MEvent NewMEvent(std::int64_t delta, std::uint64_t tick);

}  // namespace orvello

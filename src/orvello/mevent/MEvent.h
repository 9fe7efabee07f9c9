// One timed event of a track and the status codes it stores.
#pragma once

#include <cstdint>

#include "orvello/ichannel/MHwLfoWord.h"

namespace orvello {

// What an event does. The numbers are what events store (tests and tools
// read them); 5 is unassigned, and playback ignores it and anything above 41.
enum class MEventStatus : std::int64_t {
  EOT = 0,
  Nop = 1,
  NoteOn = 2,
  NoteOff = 3,
  Tempo = 4,
  Unassigned = 5,
  Note = 6,
  Form = 7,
  Envelope1Atk = 8,
  Envelope1Point = 9,
  Envelope1Rel = 10,
  NoiseFreq = 11,
  PWM = 12,
  Pan = 13,
  Formant = 14,
  Detune = 15,
  LFOFMSF = 16,
  LFODPWD = 17,
  LFODLTM = 18,
  LFOTarget = 19,
  LPFSWTAMT = 20,
  LPFFRQRES = 21,
  Close = 22,
  VolMode = 23,
  Envelope2Atk = 24,
  Envelope2Point = 25,
  Envelope2Rel = 26,
  Input = 27,
  Output = 28,
  Expression = 29,
  Ring = 30,
  Sync = 31,
  Portamento = 32,
  MidiPort = 33,
  MidiPortRate = 34,
  PortBase = 35,
  Poly = 36,
  SoundOff = 37,
  ResetAll = 38,
  HwLfo = 39,
  // A track's loop: where it starts (the marker "!"), and the track's end,
  // where playback goes on from the marker (data0 1: a note is tied over
  // the end, so the loop's first note goes on without a new attack).
  LoopStart = 40,
  LoopEnd = 41,
};

// One timed event of a track: what to do (status), two integer operands, and
// the distance in ticks from the previous event of the same list. Events carry
// integers only; the track converts them to samples and cents when they fire.
class MEvent {
 public:
  std::int64_t delta = 0;
  MEventStatus status = MEventStatus::Nop;
  std::int64_t data0 = 0;
  std::int64_t data1 = 0;
  std::uint64_t tick = 0;

  // Setters: each replaces status, data0 and data1 together.
  void SetDelta(std::int64_t d) { delta = d; }
  void SetEOT() { set(MEventStatus::EOT, 0, 0); }
  void SetNoteOn(std::int64_t noteNo, std::int64_t velocity) {
    set(MEventStatus::NoteOn, noteNo, velocity);
  }
  void SetNoteOff(std::int64_t noteNo, std::int64_t velocity) {
    set(MEventStatus::NoteOff, noteNo, velocity);
  }
  // Stored as hundredths of a beat per minute, truncated.
  void SetTempo(double tempo);
  void SetNote(std::int64_t noteNo) { set(MEventStatus::Note, noteNo, 0); }
  void SetForm(std::int64_t form, std::int64_t subForm) { set(MEventStatus::Form, form, subForm); }
  void SetEnvelope1Atk(std::int64_t attack) { set(MEventStatus::Envelope1Atk, attack, 0); }
  void SetEnvelope1Point(std::int64_t time, std::int64_t level) {
    set(MEventStatus::Envelope1Point, time, level);
  }
  void SetEnvelope1Rel(std::int64_t release) { set(MEventStatus::Envelope1Rel, release, 0); }
  void SetNoiseFreq(std::int64_t freq) { set(MEventStatus::NoiseFreq, freq, 0); }
  void SetPWM(std::int64_t width) { set(MEventStatus::PWM, width, 0); }
  void SetPan(std::int64_t pan) { set(MEventStatus::Pan, pan, 0); }
  void SetFormant(std::int64_t vowel) { set(MEventStatus::Formant, vowel, 0); }
  void SetDetune(std::int64_t detune) { set(MEventStatus::Detune, detune, 0); }
  void SetLFOFMSF(std::int64_t form, std::int64_t subForm) {
    set(MEventStatus::LFOFMSF, form, subForm);
  }
  void SetLFODPWD(std::int64_t depth, std::int64_t width) {
    set(MEventStatus::LFODPWD, depth, width);
  }
  void SetLFODLTM(std::int64_t delay, std::int64_t time) {
    set(MEventStatus::LFODLTM, delay, time);
  }
  void SetLFOTarget(std::int64_t target) { set(MEventStatus::LFOTarget, target, 0); }
  void SetLPFSWTAMT(std::int64_t swt, std::int64_t amt) { set(MEventStatus::LPFSWTAMT, swt, amt); }
  void SetLPFFRQRES(std::int64_t frq, std::int64_t res) { set(MEventStatus::LPFFRQRES, frq, res); }
  void SetClose() { set(MEventStatus::Close, 0, 0); }
  void SetVolMode(std::int64_t mode) { set(MEventStatus::VolMode, mode, 0); }
  void SetEnvelope2Atk(std::int64_t attack) { set(MEventStatus::Envelope2Atk, attack, 0); }
  void SetEnvelope2Point(std::int64_t time, std::int64_t level) {
    set(MEventStatus::Envelope2Point, time, level);
  }
  void SetEnvelope2Rel(std::int64_t release) { set(MEventStatus::Envelope2Rel, release, 0); }
  void SetInput(std::int64_t sens, std::int64_t pipe) { set(MEventStatus::Input, sens, pipe); }
  void SetOutput(std::int64_t mode, std::int64_t pipe) { set(MEventStatus::Output, mode, pipe); }
  void SetExpression(std::int64_t expression) { set(MEventStatus::Expression, expression, 0); }
  void SetRing(std::int64_t sens, std::int64_t pipe) { set(MEventStatus::Ring, sens, pipe); }
  void SetSync(std::int64_t mode, std::int64_t pipe) { set(MEventStatus::Sync, mode, pipe); }
  void SetPortamento(std::int64_t depth, std::int64_t len) {
    set(MEventStatus::Portamento, depth, len);
  }
  void SetMidiPort(std::int64_t mode) { set(MEventStatus::MidiPort, mode, 0); }
  void SetMidiPortRate(std::int64_t rate) { set(MEventStatus::MidiPortRate, rate, 0); }
  void SetPortBase(std::int64_t base) { set(MEventStatus::PortBase, base, 0); }
  void SetPoly(std::int64_t voices) { set(MEventStatus::Poly, voices, 0); }
  void SetSoundOff() { set(MEventStatus::SoundOff, 0, 0); }
  void SetResetAll() { set(MEventStatus::ResetAll, 0, 0); }
  void SetLoopStart() { set(MEventStatus::LoopStart, 0, 0); }
  void SetLoopEnd(bool tiedOver) { set(MEventStatus::LoopEnd, tiedOver ? 1 : 0, 0); }
  void SetHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd, std::int64_t amd,
                std::int64_t pms, std::int64_t ams) {
    set(MEventStatus::HwLfo, MHwLfoWord::Pack(wave, freq, pmd, amd, pms, ams), 0);
  }

  // Accessors; none checks the status.
  std::int64_t Delta() const { return delta; }
  MEventStatus Status() const { return status; }
  std::int64_t NoteNo() const { return data0; }
  double Tempo() const { return static_cast<double>(data0) / 100.0; }
  std::int64_t Form() const { return data0; }
  std::int64_t SubForm() const { return data1; }
  std::int64_t LFOForm() const { return data0; }
  std::int64_t LFOSubForm() const { return data1; }
  std::int64_t InputPipe() const { return data1; }
  std::int64_t OutputPipe() const { return data1; }
  std::int64_t RingInput() const { return data1; }
  std::int64_t SyncPipe() const { return data1; }
  std::int64_t HwLfoData() const { return data0; }
  bool TiedOver() const { return data0 != 0; }

 private:
  void set(MEventStatus s, std::int64_t d0, std::int64_t d1) {
    status = s;
    data0 = d0;
    data1 = d1;
  }
};

// A fresh event: no operation, operands 0, at the given position.
MEvent NewMEvent(std::int64_t delta, std::uint64_t tick);

}  // namespace orvello

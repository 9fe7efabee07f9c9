// What a track does to its voice: the channel interface.
#pragma once

#include <cstdint>

namespace orvello {

class MLanes;

// What a track does to its voice. Implemented by the monophonic MChannel and
// the polyphonic MPolyChannel. Sample buffers are interleaved stereo doubles.
class IChannel {
 public:
  virtual ~IChannel() = default;

  virtual void Close() = 0;
  virtual void NoteOff(std::int64_t noteNo) = 0;
  virtual void NoteOn(std::int64_t noteNo, std::int64_t velocity) = 0;
  virtual void Reset() = 0;
  // Renders frames start .. min(start + count, end) and adds them into the
  // lanes, the k-th sounding voice into lane k (or into a pipe). work is the
  // rendering thread's scratch buffer, as long as the render buffer; nothing
  // in it outlives the call.
  virtual void Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
                       std::int64_t count) = 0;
  virtual void SetDetune(std::int64_t detune) = 0;
  virtual void SetEnvelope1Atk(std::int64_t attack) = 0;
  virtual void SetEnvelope1Point(std::int64_t time, std::int64_t level) = 0;
  virtual void SetEnvelope1Rel(std::int64_t release) = 0;
  virtual void SetEnvelope2Atk(std::int64_t attack) = 0;
  virtual void SetEnvelope2Point(std::int64_t time, std::int64_t level) = 0;
  virtual void SetEnvelope2Rel(std::int64_t release) = 0;
  virtual void SetExpression(std::int64_t expression) = 0;
  virtual void SetForm(std::int64_t form, std::int64_t subForm) = 0;
  virtual void SetFormant(std::int64_t vowel) = 0;
  virtual void SetHwLfo(std::int64_t data) = 0;
  virtual void SetInput(std::int64_t sens, std::int64_t pipe) = 0;
  virtual void SetLFODLTM(std::int64_t delay, std::int64_t time) = 0;
  virtual void SetLFODPWD(std::int64_t depth, double freq) = 0;
  virtual void SetLFOFMSF(std::int64_t form, std::int64_t subForm) = 0;
  virtual void SetLFOTarget(std::int64_t target) = 0;
  virtual void SetLpfFrqRes(std::int64_t frq, std::int64_t res) = 0;
  virtual void SetLpfSwtAmt(std::int64_t swt, std::int64_t amt) = 0;
  virtual void SetMidiPort(std::int64_t mode) = 0;
  virtual void SetMidiPortRate(double rate) = 0;
  virtual void SetNoiseFreq(double freq) = 0;
  virtual void SetNoteNo(std::int64_t noteNo) = 0;
  virtual void SetNoteNoWithTie(std::int64_t noteNo, bool tie) = 0;
  virtual void SetOutput(std::int64_t mode, std::int64_t pipe) = 0;
  virtual void SetPWM(std::int64_t width) = 0;
  virtual void SetPan(std::int64_t pan) = 0;
  virtual void SetPortBase(std::int64_t base) = 0;
  virtual void SetPortamento(std::int64_t depth, double len) = 0;
  virtual void SetRing(std::int64_t sens, std::int64_t pipe) = 0;
  virtual void SetSoundOff() = 0;
  virtual void SetSync(std::int64_t mode, std::int64_t pipe) = 0;
  virtual void SetVelocity(std::int64_t velocity) = 0;
  virtual void SetVoiceLimit(std::int64_t voices) = 0;
  virtual void SetVolMode(std::int64_t mode) = 0;
  virtual std::int64_t VoiceCount() = 0;
};

}  // namespace orvello

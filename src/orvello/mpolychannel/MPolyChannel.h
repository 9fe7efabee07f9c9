// The polyphonic channel: a fixed set of monophonic voices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/ichannel/IChannel.h"
#include "orvello/mchannel/MChannel.h"

namespace orvello {

// A voice for chords: a fixed set of monophonic voices. A note-on takes a free
// voice or steals the oldest; every sound setting goes to all voices;
// rendering adds up the voices that are playing.
class MPolyChannel : public IChannel {
 public:
  // voiceCount voices of the render that context belongs to.
  MPolyChannel(MChannelContext& context, std::int64_t voiceCount);
  ~MPolyChannel() override;
  MPolyChannel(const MPolyChannel&) = delete;
  MPolyChannel& operator=(const MPolyChannel&) = delete;

  void Close() override;
  void NoteOff(std::int64_t noteNo) override;
  void NoteOn(std::int64_t noteNo, std::int64_t velocity) override;
  void Reset() override;
  void Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count) override;
  // Renders as above with every voice adding into samples.
  void Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count);
  void SetDetune(std::int64_t detune) override;
  void SetEnvelope1Atk(std::int64_t attack) override;
  void SetEnvelope1Point(std::int64_t time, std::int64_t level) override;
  void SetEnvelope1Rel(std::int64_t release) override;
  void SetEnvelope2Atk(std::int64_t attack) override;
  void SetEnvelope2Point(std::int64_t time, std::int64_t level) override;
  void SetEnvelope2Rel(std::int64_t release) override;
  void SetExpression(std::int64_t expression) override;
  void SetForm(std::int64_t form, std::int64_t subForm) override;
  void SetFormant(std::int64_t vowel) override;
  void SetHwLfo(std::int64_t data) override;
  void SetInput(std::int64_t sens, std::int64_t pipe) override;
  void SetLFODLTM(std::int64_t delay, std::int64_t time) override;
  void SetLFODPWD(std::int64_t depth, double freq) override;
  void SetLFOFMSF(std::int64_t form, std::int64_t subForm) override;
  void SetLFOTarget(std::int64_t target) override;
  void SetLpfFrqRes(std::int64_t frq, std::int64_t res) override;
  void SetLpfSwtAmt(std::int64_t swt, std::int64_t amt) override;
  void SetMidiPort(std::int64_t mode) override;
  void SetMidiPortRate(double rate) override;
  void SetNoiseFreq(double freq) override;
  void SetNoteNo(std::int64_t noteNo) override;
  void SetNoteNoWithTie(std::int64_t noteNo, bool tie) override;
  void SetOutput(std::int64_t mode, std::int64_t pipe) override;
  void SetPWM(std::int64_t width) override;
  void SetPan(std::int64_t pan) override;
  void SetPortBase(std::int64_t base) override;
  void SetPortamento(std::int64_t depth, double len) override;
  void SetRing(std::int64_t sens, std::int64_t pipe) override;
  void SetSoundOff() override;
  void SetSync(std::int64_t mode, std::int64_t pipe) override;
  void SetVelocity(std::int64_t velocity) override;
  void SetVoiceLimit(std::int64_t voices) override;
  void SetVolMode(std::int64_t mode) override;
  std::int64_t VoiceCount() override;

  std::int64_t form = 5;
  std::int64_t subform = 0;
  std::int64_t volMode = 0;
  std::int64_t voiceId = 0;
  MChannel* lastVoice = nullptr;  // not owned: one of voices
  std::int64_t voiceLimit = 0;
  std::vector<std::unique_ptr<MChannel>> voices;
  std::int64_t voiceLen = 0;
};

// A polyphonic channel with n new voices.
std::unique_ptr<MPolyChannel> NewMPolyChannel(MChannelContext& context, std::int64_t voices);

}  // namespace orvello

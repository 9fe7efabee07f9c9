// A test voice that does nothing.
#pragma once

#include <cstdint>

#include "orvello/ichannel/IChannel.h"

namespace orvello {

// A voice that does nothing: test channels override only what they observe.
class SilentChannel : public IChannel {
 public:
  // Each body is marked override, so a signature changed in IChannel stops the build here instead
  // of leaving a method that is no longer called through the interface.
  void Close() override {}
  void NoteOff(std::int64_t) override {}
  void NoteOn(std::int64_t, std::int64_t) override {}
  void Reset() override {}
  // The buffer is neither filled nor cleared: what it held before the call is still there after
  // it.
  void Samples(MLanes&, double*, std::int64_t, std::int64_t, std::int64_t) override {}
  void SetDetune(std::int64_t) override {}
  void SetEnvelope1Atk(std::int64_t) override {}
  void SetEnvelope1Point(std::int64_t, std::int64_t) override {}
  void SetEnvelope1Rel(std::int64_t) override {}
  void SetEnvelope2Atk(std::int64_t) override {}
  void SetEnvelope2Point(std::int64_t, std::int64_t) override {}
  void SetEnvelope2Rel(std::int64_t) override {}
  void SetExpression(std::int64_t) override {}
  void SetForm(std::int64_t, std::int64_t) override {}
  void SetFormant(std::int64_t) override {}
  void SetHwLfo(std::int64_t) override {}
  void SetInput(std::int64_t, std::int64_t) override {}
  void SetLFODLTM(std::int64_t, std::int64_t) override {}
  // The second argument is a double, unlike in the LFO setters around it; a test channel declaring
  // it as std::int64_t would hide this method, not override it.
  void SetLFODPWD(std::int64_t, double) override {}
  void SetLFOFMSF(std::int64_t, std::int64_t) override {}
  void SetLFOTarget(std::int64_t) override {}
  void SetLpfFrqRes(std::int64_t, std::int64_t) override {}
  void SetLpfSwtAmt(std::int64_t, std::int64_t) override {}
  void SetMidiPort(std::int64_t) override {}
  void SetMidiPortRate(double) override {}
  void SetNoiseFreq(double) override {}
  void SetNoteNo(std::int64_t) override {}
  // Does not pass the note on to SetNoteNo, so a test channel that records notes has to override
  // both to see the calls made here.
  void SetNoteNoWithTie(std::int64_t, bool) override {}
  void SetOutput(std::int64_t, std::int64_t) override {}
  void SetPWM(std::int64_t) override {}
  void SetPan(std::int64_t) override {}
  void SetPortBase(std::int64_t) override {}
  void SetPortamento(std::int64_t, double) override {}
  void SetRing(std::int64_t, std::int64_t) override {}
  void SetSoundOff() override {}
  void SetSync(std::int64_t, std::int64_t) override {}
  void SetVelocity(std::int64_t) override {}
  void SetVoiceLimit(std::int64_t) override {}
  void SetVolMode(std::int64_t) override {}
  // Stays 0 even after NoteOn, as no state is kept; a test that depends on sounding voices must
  // override it.
  std::int64_t VoiceCount() override { return 0; }
};

}  // namespace orvello

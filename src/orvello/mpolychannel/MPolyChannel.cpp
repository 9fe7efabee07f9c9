#include "orvello/mpolychannel/MPolyChannel.h"

namespace orvello {

MPolyChannel::MPolyChannel(std::int64_t voiceCount) : voiceLimit(voiceCount), voiceLen(voiceCount) {
  for (std::int64_t i = 0; i < voiceCount; ++i) voices.push_back(NewMChannel());
}
MPolyChannel::~MPolyChannel() = default;

void MPolyChannel::Close() {}
void MPolyChannel::NoteOff(std::int64_t /*noteNo*/) {}
void MPolyChannel::NoteOn(std::int64_t /*noteNo*/, std::int64_t /*velocity*/) {}
void MPolyChannel::Reset() {}
void MPolyChannel::Samples(double* /*samples*/, std::int64_t /*end*/, std::int64_t /*start*/,
               std::int64_t /*count*/) {}
void MPolyChannel::SetDetune(std::int64_t /*detune*/) {}
void MPolyChannel::SetEnvelope1Atk(std::int64_t /*attack*/) {}
void MPolyChannel::SetEnvelope1Point(std::int64_t /*time*/, std::int64_t /*level*/) {}
void MPolyChannel::SetEnvelope1Rel(std::int64_t /*release*/) {}
void MPolyChannel::SetEnvelope2Atk(std::int64_t /*attack*/) {}
void MPolyChannel::SetEnvelope2Point(std::int64_t /*time*/, std::int64_t /*level*/) {}
void MPolyChannel::SetEnvelope2Rel(std::int64_t /*release*/) {}
void MPolyChannel::SetExpression(std::int64_t /*expression*/) {}
void MPolyChannel::SetForm(std::int64_t /*form*/, std::int64_t /*subForm*/) {}
void MPolyChannel::SetFormant(std::int64_t /*vowel*/) {}
void MPolyChannel::SetHwLfo(std::int64_t /*data*/) {}
void MPolyChannel::SetInput(std::int64_t /*sens*/, std::int64_t /*pipe*/) {}
void MPolyChannel::SetLFODLTM(std::int64_t /*delay*/, std::int64_t /*time*/) {}
void MPolyChannel::SetLFODPWD(std::int64_t /*depth*/, double /*freq*/) {}
void MPolyChannel::SetLFOFMSF(std::int64_t /*form*/, std::int64_t /*subForm*/) {}
void MPolyChannel::SetLFOTarget(std::int64_t /*target*/) {}
void MPolyChannel::SetLpfFrqRes(std::int64_t /*frq*/, std::int64_t /*res*/) {}
void MPolyChannel::SetLpfSwtAmt(std::int64_t /*swt*/, std::int64_t /*amt*/) {}
void MPolyChannel::SetMidiPort(std::int64_t /*mode*/) {}
void MPolyChannel::SetMidiPortRate(double /*rate*/) {}
void MPolyChannel::SetNoiseFreq(double /*freq*/) {}
void MPolyChannel::SetNoteNo(std::int64_t /*noteNo*/) {}
void MPolyChannel::SetNoteNoWithTie(std::int64_t /*noteNo*/, bool /*tie*/) {}
void MPolyChannel::SetOutput(std::int64_t /*mode*/, std::int64_t /*pipe*/) {}
void MPolyChannel::SetPWM(std::int64_t /*width*/) {}
void MPolyChannel::SetPan(std::int64_t /*pan*/) {}
void MPolyChannel::SetPortBase(std::int64_t /*base*/) {}
void MPolyChannel::SetPortamento(std::int64_t /*depth*/, double /*len*/) {}
void MPolyChannel::SetRing(std::int64_t /*sens*/, std::int64_t /*pipe*/) {}
void MPolyChannel::SetSoundOff() {}
void MPolyChannel::SetSync(std::int64_t /*mode*/, std::int64_t /*pipe*/) {}
void MPolyChannel::SetVelocity(std::int64_t /*velocity*/) {}
void MPolyChannel::SetVoiceLimit(std::int64_t /*voices*/) {}
void MPolyChannel::SetVolMode(std::int64_t /*mode*/) {}
std::int64_t MPolyChannel::VoiceCount() { return 0; }

std::unique_ptr<MPolyChannel> NewMPolyChannel(std::int64_t voices) {
  return std::make_unique<MPolyChannel>(voices);
}

}  // namespace orvello

#include "orvello/moscmod/moscopm/MOscOPM.h"

#include "fmchip/opm/OPM.h"

namespace orvello {

// Silent placeholder until the chip lands.
void MOscOPM::Boot() {}
void MOscOPM::SetTimber(std::int64_t, std::int64_t, const std::string&) {}
void MOscOPM::SetCommonGain(double) {}
double MOscOPM::CommonGain() { return kDefaultCommonGain; }
std::vector<std::int64_t> MOscOPM::Timbre(std::int64_t) { return {}; }

MOscOPM::MOscOPM() : freqShift(static_cast<std::int64_t>(440.0 * 24347.0)) {}
MOscOPM::~MOscOPM() = default;

void MOscOPM::AddPhase(std::int64_t n) { phase = (phase + n * freqShift) & 0x3FFFFFFF; }
double MOscOPM::Frequency() const { return frequency; }
double MOscOPM::NextSample() { return 0.0; }
double MOscOPM::NextSampleOfs(std::int64_t) { return 0.0; }
void MOscOPM::ResetPhase() { phase = 0; }
void MOscOPM::Samples(double* out, std::int64_t start, std::int64_t end) {
  for (std::int64_t i = start; i < end; ++i) out[i] = 0.0;
}
void MOscOPM::SamplesWithSyncIn(double* out, const bool*, std::int64_t start, std::int64_t end) {
  Samples(out, start, end);
}
void MOscOPM::SamplesWithSyncOut(double* out, bool*, std::int64_t start, std::int64_t end) {
  Samples(out, start, end);
}
void MOscOPM::SetFrequency(double f) {
  frequency = f;
  freqShift = static_cast<std::int64_t>(f * 24347.0);
}
void MOscOPM::SetNoteNo(std::int64_t) {}
void MOscOPM::SetWaveNo(std::int64_t) {}
void MOscOPM::NoteOn() {}
void MOscOPM::NoteOff() {}
bool MOscOPM::IsPlaying() const { return false; }
void MOscOPM::SetVelocity(std::int64_t v) { velocity = v; }
void MOscOPM::SetExpression(double) {}
void MOscOPM::SetReg(std::int64_t, std::int64_t) {}
void MOscOPM::SetWF(std::int64_t) {}
void MOscOPM::SetLFRQ(std::int64_t) {}
void MOscOPM::SetPMD(std::int64_t) {}
void MOscOPM::SetAMD(std::int64_t) {}
void MOscOPM::SetPMSAMS(std::int64_t, std::int64_t) {}
void MOscOPM::SetNENFRQ(std::int64_t, std::int64_t) {}
void MOscOPM::SetOpMask(std::int64_t m) { opMask = m & 15; }
void MOscOPM::loadTimbre(const std::vector<std::int64_t>&) {}
void MOscOPM::setTL(std::int64_t, std::int64_t) {}
void MOscOPM::writeKeyCode(double) {}

std::unique_ptr<MOscOPM> NewMOscOPM() { return std::make_unique<MOscOPM>(); }

}  // namespace orvello

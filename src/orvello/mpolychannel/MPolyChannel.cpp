// The polyphonic channel: voice allocation and rendering.
#include "orvello/mpolychannel/MPolyChannel.h"

#include <algorithm>

#include "orvello/ichannel/MLanes.h"

namespace orvello {

namespace {

constexpr std::int64_t kMaxVolMode = 2;
constexpr std::int64_t kFirstForm = 5;

}  // namespace

MPolyChannel::MPolyChannel(MChannelContext& context, std::int64_t voiceCount)
    : form(kFirstForm), voiceLimit(voiceCount), voiceLen(voiceCount) {
  voices.reserve(static_cast<std::size_t>(std::max<std::int64_t>(voiceCount, 0)));
  for (std::int64_t i = 0; i < voiceCount; ++i) voices.push_back(NewMChannel(context));
}

MPolyChannel::~MPolyChannel() = default;

void MPolyChannel::NoteOn(std::int64_t noteNo, std::int64_t velocity) {
  if (voices.empty()) return;
  MChannel* chosen = nullptr;
  // At most, not below: one voice beyond the limit may still start.
  if (VoiceCount() <= voiceLimit) {
    for (auto& v : voices) {
      if (!v->IsPlaying()) {
        chosen = v.get();
        break;
      }
    }
  }
  if (chosen == nullptr) {
    // Steal the oldest note; on equal serial numbers the first voice wins.
    chosen = voices.front().get();
    for (auto& v : voices) {
      if (v->Id() < chosen->Id()) chosen = v.get();
    }
  }
  chosen->SetForm(form, subform);
  if (volMode >= 0 && volMode <= kMaxVolMode) chosen->SetVolMode(volMode);
  chosen->NoteOnWithId(noteNo, velocity, voiceId);
  ++voiceId;
  lastVoice = chosen;
}

void MPolyChannel::NoteOff(std::int64_t noteNo) {
  for (auto& v : voices) {
    if (v->NoteNo() == noteNo) v->NoteOff(noteNo);
  }
}

void MPolyChannel::SetNoteNo(std::int64_t noteNo) { SetNoteNoWithTie(noteNo, true); }

void MPolyChannel::SetNoteNoWithTie(std::int64_t noteNo, bool tie) {
  if (lastVoice != nullptr && lastVoice->IsPlaying()) lastVoice->SetNoteNoWithTie(noteNo, tie);
}

void MPolyChannel::SetForm(std::int64_t f, std::int64_t subForm) {
  form = f;
  subform = subForm;
}

void MPolyChannel::SetVolMode(std::int64_t mode) { volMode = mode; }

void MPolyChannel::SetVoiceLimit(std::int64_t n) {
  voiceLimit = std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(voiceLen, 1));
}

std::int64_t MPolyChannel::VoiceCount() {
  std::int64_t playing = 0;
  for (auto& v : voices) {
    if (v->IsPlaying()) ++playing;
  }
  return playing;
}

void MPolyChannel::Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
                           std::int64_t count) {
  MLanes over = MLanes::Over(samples);
  Samples(over, work, end, start, count);
}

void MPolyChannel::Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
                           std::int64_t count) {
  bool first = true;
  std::size_t lane = 0;
  for (auto& v : voices) {
    if (!v->IsPlaying()) continue;
    // Only the first playing voice writes its output pipe afresh.
    v->SetSlaveVoice(!first);
    first = false;
    v->SamplesFrom(out.Lane(lane++), out.Origin(), work, end, start, count);
  }
  if (first && !voices.empty()) voices.front()->ClearOutPipe(end, start, count);
}

void MPolyChannel::Reset() {
  form = 0;
  subform = 0;
  volMode = 0;
  voiceId = 0;
  for (auto& v : voices) v->Reset();
}

// Every other setting goes to all voices, voice 0 first.
void MPolyChannel::Close() {
  for (auto& v : voices) v->Close();
}
void MPolyChannel::SetSoundOff() {
  for (auto& v : voices) v->SetSoundOff();
}
void MPolyChannel::SetDetune(std::int64_t detune) {
  for (auto& v : voices) v->SetDetune(detune);
}
void MPolyChannel::SetVelocity(std::int64_t velocity) {
  for (auto& v : voices) v->SetVelocity(velocity);
}
void MPolyChannel::SetExpression(std::int64_t expression) {
  for (auto& v : voices) v->SetExpression(expression);
}
void MPolyChannel::SetPan(std::int64_t pan) {
  for (auto& v : voices) v->SetPan(pan);
}
void MPolyChannel::SetPWM(std::int64_t width) {
  for (auto& v : voices) v->SetPWM(width);
}
void MPolyChannel::SetNoiseFreq(double freq) {
  for (auto& v : voices) v->SetNoiseFreq(freq);
}
void MPolyChannel::SetFormant(std::int64_t vowel) {
  for (auto& v : voices) v->SetFormant(vowel);
}
void MPolyChannel::SetEnvelope1Atk(std::int64_t attack) {
  for (auto& v : voices) v->SetEnvelope1Atk(attack);
}
void MPolyChannel::SetEnvelope1Point(std::int64_t time, std::int64_t level) {
  for (auto& v : voices) v->SetEnvelope1Point(time, level);
}
void MPolyChannel::SetEnvelope1Rel(std::int64_t release) {
  for (auto& v : voices) v->SetEnvelope1Rel(release);
}
void MPolyChannel::SetEnvelope2Atk(std::int64_t attack) {
  for (auto& v : voices) v->SetEnvelope2Atk(attack);
}
void MPolyChannel::SetEnvelope2Point(std::int64_t time, std::int64_t level) {
  for (auto& v : voices) v->SetEnvelope2Point(time, level);
}
void MPolyChannel::SetEnvelope2Rel(std::int64_t release) {
  for (auto& v : voices) v->SetEnvelope2Rel(release);
}
void MPolyChannel::SetLFOFMSF(std::int64_t f, std::int64_t subForm) {
  for (auto& v : voices) v->SetLFOFMSF(f, subForm);
}
void MPolyChannel::SetLFODPWD(std::int64_t depth, double freq) {
  for (auto& v : voices) v->SetLFODPWD(depth, freq);
}
void MPolyChannel::SetLFODLTM(std::int64_t delay, std::int64_t time) {
  for (auto& v : voices) v->SetLFODLTM(delay, time);
}
void MPolyChannel::SetLFOTarget(std::int64_t target) {
  for (auto& v : voices) v->SetLFOTarget(target);
}
void MPolyChannel::SetLpfSwtAmt(std::int64_t swt, std::int64_t amt) {
  for (auto& v : voices) v->SetLpfSwtAmt(swt, amt);
}
void MPolyChannel::SetLpfFrqRes(std::int64_t frq, std::int64_t res) {
  for (auto& v : voices) v->SetLpfFrqRes(frq, res);
}
void MPolyChannel::SetHwLfo(std::int64_t data) {
  for (auto& v : voices) v->SetHwLfo(data);
}
void MPolyChannel::SetInput(std::int64_t sens, std::int64_t pipe) {
  for (auto& v : voices) v->SetInput(sens, pipe);
}
void MPolyChannel::SetOutput(std::int64_t mode, std::int64_t pipe) {
  for (auto& v : voices) v->SetOutput(mode, pipe);
}
void MPolyChannel::SetRing(std::int64_t sens, std::int64_t pipe) {
  for (auto& v : voices) v->SetRing(sens, pipe);
}
void MPolyChannel::SetSync(std::int64_t mode, std::int64_t pipe) {
  for (auto& v : voices) v->SetSync(mode, pipe);
}
void MPolyChannel::SetPortamento(std::int64_t depth, double len) {
  for (auto& v : voices) v->SetPortamento(depth, len);
}
void MPolyChannel::SetMidiPort(std::int64_t mode) {
  for (auto& v : voices) v->SetMidiPort(mode);
}
void MPolyChannel::SetMidiPortRate(double rate) {
  for (auto& v : voices) v->SetMidiPortRate(rate);
}
void MPolyChannel::SetPortBase(std::int64_t base) {
  for (auto& v : voices) v->SetPortBase(base);
}

std::unique_ptr<MPolyChannel> NewMPolyChannel(MChannelContext& context, std::int64_t voices) {
  return std::make_unique<MPolyChannel>(context, voices);
}

}  // namespace orvello

#include "orvello/mchannel/MChannel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orvello {

namespace {

// Package-wide state shared by every channel.
struct Shared {
  double levelTable[MChannel::levelRows][MChannel::levelLength] = {};
  std::vector<double> workBuffer;
  std::vector<std::vector<double>> pipes;
  std::vector<std::unique_ptr<bool[]>> syncSources;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

void MChannel::Boot(std::int64_t frames) {
  static std::once_flag built;
  std::call_once(built, [] {
    auto& t = shared().levelTable;
    for (std::int64_t i = 0; i < levelLength; ++i) {
      t[0][i] = static_cast<double>(i) / 127.0;
      t[1][i] = std::pow(10.0, 0.01889763779527559 * static_cast<double>(i - 127));
      t[2][i] = std::pow(10.0, 0.03779527559055118 * static_cast<double>(i - 127));
    }
    for (auto& row : t) {
      row[0] = 0.0;
      row[levelLength - 1] = 1.0;
    }
  });
  shared().workBuffer.assign(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)), 0.0);
}

void MChannel::CreatePipes(std::int64_t n) {
  auto& s = shared();
  s.pipes.clear();
  for (std::int64_t i = 0; i < n; ++i) s.pipes.emplace_back(s.workBuffer.size(), 0.0);
}

void MChannel::CreateSyncSources(std::int64_t n) {
  auto& s = shared();
  s.syncSources.clear();
  for (std::int64_t i = 0; i < n; ++i) {
    s.syncSources.emplace_back(new bool[s.workBuffer.size()]());
  }
}

double MChannel::Level(std::int64_t mode, std::int64_t level) {
  return shared().levelTable[std::clamp<std::int64_t>(mode, 0, levelRows - 1)]
                            [std::clamp<std::int64_t>(level, 0, levelLength - 1)];
}

std::int64_t MChannel::BufferLength() { return static_cast<std::int64_t>(shared().workBuffer.size()); }
double* MChannel::WorkBuffer() { return shared().workBuffer.data(); }
std::int64_t MChannel::PipeCount() { return static_cast<std::int64_t>(shared().pipes.size()); }
double* MChannel::Pipe(std::int64_t n) { return shared().pipes[static_cast<std::size_t>(n)].data(); }
std::int64_t MChannel::SyncSourceCount() {
  return static_cast<std::int64_t>(shared().syncSources.size());
}
bool* MChannel::SyncSource(std::int64_t n) { return shared().syncSources[static_cast<std::size_t>(n)].get(); }

MChannel::MChannel() = default;
MChannel::~MChannel() = default;

void MChannel::Close() {}
void MChannel::NoteOff(std::int64_t /*noteNo*/) {}
void MChannel::NoteOn(std::int64_t /*noteNo*/, std::int64_t /*velocity*/) {}
void MChannel::Reset() {}
void MChannel::Samples(double* /*samples*/, std::int64_t /*end*/, std::int64_t /*start*/,
               std::int64_t /*count*/) {}
void MChannel::SetDetune(std::int64_t /*detune*/) {}
void MChannel::SetEnvelope1Atk(std::int64_t /*attack*/) {}
void MChannel::SetEnvelope1Point(std::int64_t /*time*/, std::int64_t /*level*/) {}
void MChannel::SetEnvelope1Rel(std::int64_t /*release*/) {}
void MChannel::SetEnvelope2Atk(std::int64_t /*attack*/) {}
void MChannel::SetEnvelope2Point(std::int64_t /*time*/, std::int64_t /*level*/) {}
void MChannel::SetEnvelope2Rel(std::int64_t /*release*/) {}
void MChannel::SetExpression(std::int64_t /*expression*/) {}
void MChannel::SetForm(std::int64_t /*form*/, std::int64_t /*subForm*/) {}
void MChannel::SetFormant(std::int64_t /*vowel*/) {}
void MChannel::SetHwLfo(std::int64_t /*data*/) {}
void MChannel::SetInput(std::int64_t /*sens*/, std::int64_t /*pipe*/) {}
void MChannel::SetLFODLTM(std::int64_t /*delay*/, std::int64_t /*time*/) {}
void MChannel::SetLFODPWD(std::int64_t /*depth*/, double /*freq*/) {}
void MChannel::SetLFOFMSF(std::int64_t /*form*/, std::int64_t /*subForm*/) {}
void MChannel::SetLFOTarget(std::int64_t /*target*/) {}
void MChannel::SetLpfFrqRes(std::int64_t /*frq*/, std::int64_t /*res*/) {}
void MChannel::SetLpfSwtAmt(std::int64_t /*swt*/, std::int64_t /*amt*/) {}
void MChannel::SetMidiPort(std::int64_t /*mode*/) {}
void MChannel::SetMidiPortRate(double /*rate*/) {}
void MChannel::SetNoiseFreq(double /*freq*/) {}
void MChannel::SetNoteNo(std::int64_t /*noteNo*/) {}
void MChannel::SetNoteNoWithTie(std::int64_t /*noteNo*/, bool /*tie*/) {}
void MChannel::SetOutput(std::int64_t /*mode*/, std::int64_t /*pipe*/) {}
void MChannel::SetPWM(std::int64_t /*width*/) {}
void MChannel::SetPan(std::int64_t /*pan*/) {}
void MChannel::SetPortBase(std::int64_t /*base*/) {}
void MChannel::SetPortamento(std::int64_t /*depth*/, double /*len*/) {}
void MChannel::SetRing(std::int64_t /*sens*/, std::int64_t /*pipe*/) {}
void MChannel::SetSoundOff() {}
void MChannel::SetSync(std::int64_t /*mode*/, std::int64_t /*pipe*/) {}
void MChannel::SetVelocity(std::int64_t /*velocity*/) {}
void MChannel::SetVoiceLimit(std::int64_t /*voices*/) {}
void MChannel::SetVolMode(std::int64_t /*mode*/) {}
std::int64_t MChannel::VoiceCount() { return 0; }
bool MChannel::IsPlaying() { return false; }
void MChannel::NoteOnWithId(std::int64_t /*noteNo*/, std::int64_t /*velocity*/, std::int64_t /*id*/) {}
void MChannel::ClearOutPipe(std::int64_t /*end*/, std::int64_t /*start*/, std::int64_t /*count*/) {}

std::unique_ptr<MChannel> NewMChannel() { return std::make_unique<MChannel>(); }

}  // namespace orvello

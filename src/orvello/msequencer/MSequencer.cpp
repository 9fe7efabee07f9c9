#include "orvello/msequencer/MSequencer.h"

namespace orvello {

MSequencer::MSequencer(std::int64_t m, MTime t) : multiple(m), time(std::move(t)) {}
MSequencer::~MSequencer() = default;

void MSequencer::Play() {}
void MSequencer::Stop() {}
void MSequencer::Pause() {}
bool MSequencer::IsPaused() { return status == SeqPaused; }
void MSequencer::DisconnectAll() { trackArr.clear(); status = SeqStopped; }
void MSequencer::Connect(MTrack* track) { trackArr.push_back(track); }
void MSequencer::SetWaveRecorder(RecordFunction f) { recfunc = std::move(f); }
void MSequencer::SampleData() { onSampleData(); }
std::int64_t MSequencer::TotalMSec() { return 0; }
std::int64_t MSequencer::NowMSec() { return pausedPos; }
void MSequencer::CreatePipes(std::int64_t) {}
void MSequencer::CreateSyncSources(std::int64_t) {}
void MSequencer::AddEventListener(const std::string& type, MMLEventDispatcher::Listener l) {
  dispatcher.AddEventListener(type, std::move(l));
}
void MSequencer::DispatchEvent(const MMLEvent& event) { dispatcher.DispatchEvent(event); }
void MSequencer::SetTime(MTime t) { time = std::move(t); }
void MSequencer::processAll() {}
void MSequencer::onSampleData() {}
void MSequencer::onBufferingReq() {}
void MSequencer::processStart() {}
void MSequencer::startProcessTimer() {}
void MSequencer::reqBuffering() {}
void MSequencer::resumeFromBuffering() {}
void MSequencer::onSignal(std::uint64_t, std::int64_t) {}

std::unique_ptr<MSequencer> NewMSequencer() { return NewMSequencerWithMultiple(32); }
std::unique_ptr<MSequencer> NewMSequencerWithMultiple(std::int64_t multiple) {
  return NewMSequencerWithTime(multiple, NewRealMTime());
}
std::unique_ptr<MSequencer> NewMSequencerWithTime(std::int64_t multiple, MTime time) {
  return std::make_unique<MSequencer>(multiple, std::move(time));
}

}  // namespace orvello

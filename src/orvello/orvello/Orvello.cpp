#include "orvello/orvello/Orvello.h"

#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/msequencer/MSequencer.h"
#include "sound/SoundChannel.h"

namespace orvello {

void Orvello::Play(const std::string& text) { mml->Play(text); }

void Orvello::Stop() { mml->Stop(); }

void Orvello::SampleData() { mml->SampleData(); }

void Orvello::SetWaveRecorder(MML::WaveRecorder f) { mml->SetWaveRecorder(std::move(f)); }

void Orvello::SetMixed(std::vector<bool> mixed, bool rest) {
  mml->sequencer->SetMixed(std::move(mixed), rest);
}

void Orvello::SetTrackRecorder(
    std::function<void(std::int64_t, const double*, std::int64_t)> f) {
  mml->sequencer->SetTrackRecorder(std::move(f));
}

std::int64_t Orvello::MusicTracks() const { return mml->sequencer->MusicTracks(); }

std::int64_t Orvello::TotalMSec() const { return mml->TotalMSec(); }

std::int64_t Orvello::VoiceCount() const { return mml->VoiceCount(); }

std::string Orvello::Warnings() const { return mml->Warnings(); }

void Orvello::AddEventListener(const std::string& type, MMLEventDispatcher::Listener listener) {
  dispatcher->AddEventListener(type, std::move(listener));
}

bool Orvello::OutputActive() { return sound::SoundChannel::outputActive.load(); }

std::unique_ptr<Orvello> NewOrvello() {
  auto player = std::make_unique<Orvello>();
  player->mml = NewMML();
  player->dispatcher = NewMMLEventDispatcher();
  MMLEventDispatcher* own = player->dispatcher.get();
  // Each notification of the compiler is sent again, as a new record, on the
  // facade's own table.
  player->mml->dispatcher->AddEventListener("compileComplete", [own](const MMLEvent&) {
    own->DispatchEvent(NewMMLEvent("compileComplete"));
  });
  player->mml->dispatcher->AddEventListener(
      "complete", [own](const MMLEvent&) { own->DispatchEvent(NewMMLEvent("complete")); });
  player->mml->dispatcher->AddEventListener("buffering", [own](const MMLEvent& e) {
    own->DispatchEvent(NewMMLEventWithOptions("buffering", false, false, 0, 0, e.Progress));
  });
  return player;
}

}  // namespace orvello

// The player facade.
#include "orvello/orvello/Orvello.h"

#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/msequencer/MSequencer.h"
#include "sound/SoundChannel.h"

namespace orvello {

// The forwarding members dereference mml without a check, so a player must come from NewOrvello or
// NewOrvelloWithSequencer, which fill it in; a default-constructed one holds null.
void Orvello::Play(const std::string& text) { mml->Play(text); }

void Orvello::Compile(const std::string& text) { mml->Compile(text); }

void Orvello::Start() { mml->Start(); }

void Orvello::Stop() { mml->Stop(); }

void Orvello::SampleData() { mml->SampleData(); }

void Orvello::SetWaveRecorder(MML::WaveRecorder f) { mml->SetWaveRecorder(std::move(f)); }

// Goes past the compiler straight to its sequencer, which applies the mix.
void Orvello::SetMixed(std::vector<bool> mixed, bool rest) {
  mml->sequencer->SetMixed(std::move(mixed), rest);
}

void Orvello::SetTrackRecorder(
    std::function<void(std::int64_t, const double*, std::int64_t)> f) {
  mml->sequencer->SetTrackRecorder(std::move(f));
}

std::int64_t Orvello::MusicTracks() const { return mml->sequencer->MusicTracks(); }

void Orvello::SetThreads(std::int64_t threads) {
  mml->sequencer->SetThreads(threads);
}

void Orvello::SetTime(MTime time) { mml->sequencer->SetTime(std::move(time)); }

std::int64_t Orvello::TotalMSec() const { return mml->TotalMSec(); }

std::int64_t Orvello::VoiceCount() const { return mml->VoiceCount(); }

// Counts the compiler's track list, whereas MusicTracks asks the sequencer: a conductor and three
// music tracks give 4 here.
std::int64_t Orvello::TrackCount() const { return static_cast<std::int64_t>(mml->tracks.size()); }

std::string Orvello::Warnings() const { return mml->Warnings(); }

// Returns a reference into the compiler's own vector, so it must not outlive this player.
const std::vector<MWarning::Record>& Orvello::WarningRecords() const {
  return mml->warningRecords;
}

std::int64_t Orvello::WarningsNotStored() const { return mml->warningsNotStored; }

std::vector<std::vector<MML::NoteSpan>> Orvello::Notes() const { return mml->Notes(); }

const std::vector<std::int64_t>& Orvello::WrittenTicks() const { return mml->writtenTicks; }

MMLTempoMap Orvello::TempoMap() const { return mml->TempoMap(); }

std::string Orvello::MetaTitle() const { return mml->MetaTitle(); }

std::string Orvello::MetaArtist() const { return mml->MetaArtist(); }

std::string Orvello::MetaComment() const { return mml->MetaComment(); }

std::string Orvello::MetaCoding() const { return mml->MetaCoding(); }

// Registers on the facade's table, not the compiler's, so of the compiler's notifications a
// listener here gets just the types that NewOrvelloWithSequencer forwards.
void Orvello::AddEventListener(const std::string& type, MMLEventDispatcher::Listener listener) {
  dispatcher->AddEventListener(type, std::move(listener));
}

// The flag is static, shared by all players in the process; it cannot tell which one is
// delivering.
bool Orvello::OutputActive() { return sound::SoundChannel::outputActive.load(); }

std::unique_ptr<Orvello> NewOrvello() {
  return NewOrvelloWithSequencer(MML::DefaultSequencerMultiple, NewRealMTime());
}

std::unique_ptr<Orvello> NewOrvelloWithSequencer(std::int64_t multiple, MTime time) {
  auto player = std::make_unique<Orvello>();
  player->mml = NewMMLWithSequencer(multiple, std::move(time));
  player->dispatcher = NewMMLEventDispatcher();
  // The listeners capture the dispatcher's heap address, which stays the same when the player's
  // unique_ptr is moved. Replacing player->dispatcher later would leave them with a dangling
  // pointer.
  MMLEventDispatcher* own = player->dispatcher.get();
  // Each notification of the compiler is sent again, as a new record, on the
  // facade's own table.
  player->mml->dispatcher->AddEventListener("compileComplete", [own](const MMLEvent&) {
    own->DispatchEvent(NewMMLEvent("compileComplete"));
  });
  player->mml->dispatcher->AddEventListener(
      "complete", [own](const MMLEvent&) { own->DispatchEvent(NewMMLEvent("complete")); });
  // Progress is the one value carried over: a Progress of 40 arrives as 40, while the other
  // options are fixed at false and 0.
  player->mml->dispatcher->AddEventListener("buffering", [own](const MMLEvent& e) {
    own->DispatchEvent(NewMMLEventWithOptions("buffering", false, false, 0, 0, e.Progress));
  });
  return player;
}

}  // namespace orvello

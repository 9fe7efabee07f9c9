#include "orvello/mml/MML.h"

#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/mmlevent/MMLEventDispatcher.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/msequencer/MSequencer.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {

constexpr std::int64_t kTailMSec = 2000;

}  // namespace

MML::MML() : dispatcher(NewMMLEventDispatcher()) {}

MML::~MML() {
  // The sequencer holds plain pointers to the tracks: stop it first.
  if (sequencer) {
    sequencer->Stop();
    sequencer->DisconnectAll();
  }
}

std::unique_ptr<MML> NewMML() {
  auto mml = std::make_unique<MML>();
  mml->UseSequencer(MML::DefaultSequencerMultiple, NewRealMTime());
  return mml;
}

void MML::UseSequencer(std::int64_t multiple, MTime time) {
  if (sequencer) {
    sequencer->Stop();
    sequencer->DisconnectAll();
  }
  sequencer = NewMSequencerWithTime(multiple, std::move(time));
  sequencer->AddEventListener("complete", [this](const MMLEvent&) {
    sequencer->Stop();
    dispatcher->DispatchEvent(NewMMLEvent("complete"));
  });
  sequencer->AddEventListener("buffering", [this](const MMLEvent& e) {
    MMLEvent forwarded = NewMMLEvent("buffering");
    forwarded.Progress = e.Progress;
    dispatcher->DispatchEvent(forwarded);
  });
}

void MML::resetState() {
  warningStr.clear();
  warningRecords.clear();
  noteRecords.clear();
  tempoRecords.clear();
  warningsNotStored = 0;
  seenWarnings.clear();
  foldSpans.clear();
  foldedCommands.clear();
  lastWarningLine = 0;
  calls.assign(1, MacroCall{});
  definedMacros.clear();
  interpreting = false;
  commandStart = 0;
  chordOpenAt = -1;
  trackNo = 1;
  octave = 4;
  relativeDir = true;
  velocity = 100;
  velDetail = true;
  velDir = true;
  length = MUnits::kTicksPerQuarter;
  tempo = 120.0;
  letter = 0;
  keyoff = true;
  gate = 15;
  maxGate = 16;
  form = 3;
  noteShift = 0;
  maxPipe = 0;
  maxSyncSource = 0;
  beforeNote = 0;
  portamento = false;
  usingPoly = false;
  polyVoice = 1;
  polyForce = false;
  metaTitle.clear();
  metaArtist.clear();
  metaCoding.clear();
  metaComment.clear();
  trackLimitHit = false;
}

void MML::CreateTrackState() {
  octave = 4;
  velocity = 100;
  noteShift = 0;
}

std::unique_ptr<MTrack> MML::CreateTrack() {
  CreateTrackState();
  return NewMTrack();
}

void MML::compile(const std::string& text) {
  if (sequencer) {
    sequencer->DisconnectAll();
  }
  tracks.clear();
  tracks.push_back(CreateTrack());
  tracks.push_back(CreateTrack());
  resetState();
  processComment(text);
  processTags();
  processMacro();
  removeWhitespacePass();
  processRepeat();
  processGroupNotes();
  interpreting = true;
  process();
  interpreting = false;
}

void MML::Play(const std::string& text) {
  if (sequencer && sequencer->IsPaused()) {
    sequencer->Play();
    return;
  }
  Compile(text);
  Start();
}

void MML::Compile(const std::string& text) {
  compile(text);
  compileTail();
}

void MML::Start() {
  if (sequencer) {
    sequencer->Play();
  }
}

void MML::playTail() {
  compileTail();
  Start();
}

void MML::compileTail() {
  // A text ending with ";" (or a last track that records nothing) leaves one
  // empty track behind.
  if (tracks.size() > 1 && tracks.back()->NumEvents() == 0) {
    tracks.pop_back();
  }
  tracks[0]->Conduct(tracks);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    MTrack* track = tracks[i].get();
    if (i >= 1) {
      if (usingPoly && (polyForce || track->FindPoly())) {
        track->UsingPoly(polyVoice);
      }
      track->RecRestMSec(kTailMSec);
      track->RecClose();
    }
    if (sequencer) {
      sequencer->Connect(track);
    }
  }
  if (sequencer) {
    sequencer->CreatePipes(maxPipe + 1);
    sequencer->CreateSyncSources(maxSyncSource + 1);
  }
  dispatcher->DispatchEvent(NewMMLEvent("compileComplete"));
}

void MML::Stop() {
  if (sequencer) {
    sequencer->Stop();
  }
}

void MML::SampleData() {
  if (sequencer) {
    sequencer->SampleData();
  }
}

void MML::SetWaveRecorder(WaveRecorder f) {
  if (sequencer) {
    sequencer->SetWaveRecorder(std::move(f));
  }
}

bool MML::IsPaused() const { return sequencer && sequencer->IsPaused(); }

std::int64_t MML::TotalMSec() const {
  return tracks.empty() ? 0 : tracks[0]->TotalMSec();
}

std::int64_t MML::VoiceCount() const {
  std::int64_t n = 0;
  for (const auto& t : tracks) {
    if (t) {
      n += t->VoiceCount();
    }
  }
  return n;
}

}  // namespace orvello

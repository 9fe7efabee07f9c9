#include "orvello/msequencer/MSequencer.h"

#include <algorithm>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
constexpr std::int64_t kDefaultMultiple = 32;
constexpr std::int64_t kDefaultSignalInterval = 96;
}  // namespace

MSequencer::MSequencer(std::int64_t m, MTime t)
    : multiple(m), time(std::move(t)), gate(std::make_shared<Gate>()) {
  gate->sequencer = this;
  // The process-wide tables are built before anything renders.
  MChannel::Boot(multiple * ChunkFrames);
  MOscillator::Boot();
  MEnvelope::Boot();
  for (std::int64_t i = 0; i < SignalLists; ++i) {
    signalArr.push_back(NewMSignal(i));
    signalArr.back()->SetFunction(
        [this](std::uint64_t tick, std::int64_t eventId) { onSignal(tick, eventId); });
  }
  for (auto& b : buffer) b = MZeroBuffer<double>(static_cast<std::size_t>(multiple * ChunkSamples));
  playSide = 1;
  playSize = 0;
  step = StepIdle;
  pausedPos = 0;
  signalInterval = kDefaultSignalInterval;
  Stop();
}

MSequencer::~MSequencer() {
  // First no callback may enter any more (one in progress is waited for), so
  // nothing touches the facility while it goes.
  {
    std::lock_guard<std::recursive_mutex> closing(gate->mutex);
    gate->sequencer = nullptr;
  }
  // Dropping the last copy of a real facility joins its timer thread: with
  // no lock held, as a callback running meanwhile takes the gate's.
  time = MTime{};
}

void MSequencer::Play() {
  Guard guard(mutex);
  if (IsPaused()) {
    status = SeqPlaying;
    soundChannel = sound.PlayWithPos();
    startTime = time.NowMSec();
  } else {
    Stop();
    globalTick = 0;
    for (MTrack* track : trackArr) track->SeekTop();
    processStart();
  }
  debugDate = time.NowMSec();
}

void MSequencer::processStart() {
  status = SeqBuffering;
  step = StepClear;
  processOffset = 0;
  startProcessTimer();
}

void MSequencer::Stop() {
  Guard guard(mutex);
  if (soundChannel != nullptr) soundChannel->Stop();
  status = SeqStopped;
  pausedPos = 0;
}

void MSequencer::Pause() {
  Guard guard(mutex);
  if (soundChannel != nullptr) soundChannel->Stop();
  pausedPos = NowMSec();
  status = SeqPaused;
}

bool MSequencer::IsPaused() {
  Guard guard(mutex);
  return status == SeqPaused;
}

void MSequencer::DisconnectAll() {
  Guard guard(mutex);
  trackArr.clear();
  status = SeqStopped;
}

void MSequencer::Connect(MTrack* track) {
  Guard guard(mutex);
  track->SignalInterval = signalInterval;
  trackArr.push_back(track);
}

void MSequencer::SetWaveRecorder(RecordFunction f) {
  Guard guard(mutex);
  recfunc = std::move(f);
}

void MSequencer::SampleData() { onSampleData(); }

std::int64_t MSequencer::TotalMSec() {
  Guard guard(mutex);
  return trackArr.empty() ? 0 : trackArr[0]->TotalMSec();
}

std::int64_t MSequencer::NowMSec() {
  Guard guard(mutex);
  const std::int64_t total = trackArr.empty() ? 0 : trackArr[0]->TotalMSec();
  if (status == SeqPlaying || status == SeqLast) {
    return std::min(time.NowMSec() - startTime + pausedPos, total);
  }
  return pausedPos;
}

void MSequencer::CreatePipes(std::int64_t n) { MChannel::CreatePipes(n); }

void MSequencer::CreateSyncSources(std::int64_t n) { MChannel::CreateSyncSources(n); }

void MSequencer::AddEventListener(const std::string& type, MMLEventDispatcher::Listener l) {
  dispatcher.AddEventListener(type, std::move(l));
}

void MSequencer::DispatchEvent(const MMLEvent& event) { dispatcher.DispatchEvent(event); }

void MSequencer::SetTime(MTime t) {
  Guard guard(mutex);
  time = std::move(t);
}

void MSequencer::enter(const std::weak_ptr<Gate>& gate, void (MSequencer::*entry)()) {
  const std::shared_ptr<Gate> open = gate.lock();
  if (!open) return;
  std::lock_guard<std::recursive_mutex> guard(open->mutex);
  if (open->sequencer != nullptr) (open->sequencer->*entry)();
}

void MSequencer::startProcessTimer() {
  std::weak_ptr<Gate> self = gate;
  time.After(ProcessDelayMs, [self] { enter(self, &MSequencer::processAll); });
}

void MSequencer::reqBuffering() {
  std::weak_ptr<Gate> self = gate;
  time.After(BufferingDelayMs, [self] { enter(self, &MSequencer::onBufferingReq); });
}

void MSequencer::processAll() {
  Guard guard(mutex);
  double* back = buffer[static_cast<std::size_t>(1 - playSide)].data();
  const std::int64_t frames = multiple * ChunkFrames;
  const std::int64_t slice = std::min(frames, SliceFrames);

  switch (step) {
    case StepClear:
      if (!output) {
        std::fill(back, back + multiple * ChunkSamples, 0.0);
        if (!trackArr.empty()) {
          // The conductor fires its tempo events and records the signals of
          // this buffer; it renders nothing.
          trackArr[0]->OnSampleDataWithSignal(back, 0, frames,
                                              signalArr[static_cast<std::size_t>(signalPtr)].get());
        }
        processTrack = 1;
        processOffset = 0;
        step = StepTracks;
      }
      startProcessTimer();
      break;

    case StepTracks:
      if (!output) {
        const std::int64_t entry = time.NowMSec();
        const auto n = static_cast<std::int64_t>(trackArr.size());
        do {
          if (processTrack >= n) {
            step = StepDone;
            break;
          }
          trackArr[static_cast<std::size_t>(processTrack)]->OnSampleData(back, processOffset,
                                                                          processOffset + slice);
          processOffset += slice;
          if (processOffset >= frames) {
            const std::int64_t finished = processTrack;
            processTrack += 1;
            processOffset = 0;
            if (status == SeqBuffering) {
              dispatcher.DispatchEvent(NewMMLEventWithOptions(
                  "buffering", false, false, 0, 0, (100 * finished + 200) / (n + 1)));
            }
          }
        } while (time.NowMSec() - entry < ProcessBudgetMs);
      }
      startProcessTimer();
      break;

    case StepDone:
      step = StepReady;
      if (status == SeqBuffering) resumeFromBuffering();
      break;

    default:
      // StepIdle, StepReady: the chain stops here.
      break;
  }
}

// Output starts (or restarts) on the freshly rendered back buffer.
void MSequencer::resumeFromBuffering() {
  status = SeqPlaying;
  playSide = 1 - playSide;
  playSize = 0;
  step = StepClear;
  processOffset = 0;
  startProcessTimer();
  soundChannel = sound.Play();
  startTime = time.NowMSec();
}

void MSequencer::onSampleData() {
  Guard guard(mutex);
  output = true;
  if (playSize >= multiple) {
    if (step != StepReady) {
      // The back buffer is late.
      output = false;
      reqBuffering();
      return;
    }
    playSide = 1 - playSide;
    playSize = 0;
    step = StepClear;
    processOffset = 0;
    startProcessTimer();
    if (status == SeqLast) {
      output = false;
      return;
    }
    if (status == SeqPlaying && !trackArr.empty() && trackArr[0]->IsEnd()) status = SeqLast;
  }
  if (recfunc) recfunc(buffer[static_cast<std::size_t>(playSide)].data(), playSize * ChunkSamples);
  playSize += 1;
  signalPtr = (signalPtr + 1) % SignalLists;
  output = false;
}

void MSequencer::onBufferingReq() {
  Guard guard(mutex);
  // A request that a normal swap has overtaken (the front buffer has chunks
  // again) is stale: buffering now would swap away the unplayed chunks.
  if (playSize < multiple) return;
  Pause();
  status = SeqBuffering;
  // The chain may have finished the back buffer before this request ran and
  // stopped at StepReady; nothing would restart output, so resume as the
  // done step does while buffering.
  if (step == StepReady) resumeFromBuffering();
}

void MSequencer::onSignal(std::uint64_t tick, std::int64_t eventId) {
  Guard guard(mutex);
  globalTick = tick;
  if (OnSignal) OnSignal(tick, eventId);
}

std::unique_ptr<MSequencer> NewMSequencer() { return NewMSequencerWithMultiple(kDefaultMultiple); }

std::unique_ptr<MSequencer> NewMSequencerWithMultiple(std::int64_t multiple) {
  return NewMSequencerWithTime(multiple, NewRealMTime());
}

std::unique_ptr<MSequencer> NewMSequencerWithTime(std::int64_t multiple, MTime time) {
  return std::make_unique<MSequencer>(multiple, std::move(time));
}

}  // namespace orvello

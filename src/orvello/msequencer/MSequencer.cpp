// The sequencer: its buffers, the rendering steps and the hand-out of chunks.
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
constexpr std::int64_t kMixBlock = 4096;  // samples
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
  step = Step::Idle;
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
    status = State::Playing;
    soundChannel = sound.PlayWithPos();
    startTime = time.NowMSec();
  } else {
    Stop();
    globalTick = 0;
    for (MTrack* track : trackArr) track->SeekTop();
    laned = ownLanes();
    lanes.clear();
    for (auto& side : parts) side.clear();
    if (laned) {
      const std::int64_t frames = multiple * ChunkFrames;
      for (std::size_t i = 0; i < trackArr.size(); ++i) lanes.emplace_back(i == 0 ? 0 : frames);
      if (trackRecfunc) {
        for (auto& side : parts) {
          for (std::size_t i = 0; i < trackArr.size(); ++i) {
            side.emplace_back(static_cast<std::size_t>(i == 0 ? 0 : multiple * ChunkSamples));
          }
        }
      }
    }
    processStart();
  }
  debugDate = time.NowMSec();
}

void MSequencer::processStart() {
  status = State::Buffering;
  step = Step::Clear;
  processOffset = 0;
  startProcessTimer();
}

void MSequencer::Stop() {
  Guard guard(mutex);
  if (soundChannel != nullptr) soundChannel->Stop();
  status = State::Stopped;
  pausedPos = 0;
}

void MSequencer::Pause() {
  Guard guard(mutex);
  if (soundChannel != nullptr) soundChannel->Stop();
  pausedPos = NowMSec();
  status = State::Paused;
}

bool MSequencer::IsPaused() {
  Guard guard(mutex);
  return status == State::Paused;
}

void MSequencer::DisconnectAll() {
  Guard guard(mutex);
  trackArr.clear();
  status = State::Stopped;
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

void MSequencer::SetMixed(std::vector<bool> m, bool rest) {
  Guard guard(mutex);
  mixedTracks = std::move(m);
  mixedRest = rest;
}

void MSequencer::SetTrackRecorder(TrackRecordFunction f) {
  Guard guard(mutex);
  trackRecfunc = std::move(f);
}

std::int64_t MSequencer::MusicTracks() {
  Guard guard(mutex);
  return trackArr.empty() ? 0 : static_cast<std::int64_t>(trackArr.size()) - 1;
}

bool MSequencer::mixed(std::size_t track) const {
  return track < mixedTracks.size() ? mixedTracks[track] : mixedRest;
}

bool MSequencer::ownLanes() const {
  if (trackRecfunc) return true;
  for (std::size_t i = 1; i < trackArr.size(); ++i) {
    if (!mixed(i)) return true;
  }
  return false;
}

void MSequencer::mixTracks(double* back) {
  const std::int64_t samples = multiple * ChunkSamples;
  // In blocks that stay in the cache while every track adds its part.
  for (std::int64_t from = 0; from < samples; from += kMixBlock) {
    const std::int64_t to = std::min(from + kMixBlock, samples);
    std::fill(back + from, back + to, 0.0);
    for (std::size_t t = 1; t < lanes.size(); ++t) {
      if (mixed(t)) lanes[t].AddInto(back, from, to);
    }
  }
  if (!trackRecfunc) return;
  auto& side = parts[static_cast<std::size_t>(1 - playSide)];
  for (std::size_t t = 1; t < lanes.size(); ++t) lanes[t].SumInto(side[t].data(), 0, samples);
}

void MSequencer::SampleData() { onSampleData(); }

std::int64_t MSequencer::TotalMSec() {
  Guard guard(mutex);
  return trackArr.empty() ? 0 : trackArr[0]->TotalMSec();
}

std::int64_t MSequencer::NowMSec() {
  Guard guard(mutex);
  const std::int64_t total = trackArr.empty() ? 0 : trackArr[0]->TotalMSec();
  if (status == State::Playing || status == State::Last) {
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
    case Step::Clear:
      if (!output) {
        // With lanes the mix writes every sample of the back buffer.
        const auto backSide = static_cast<std::size_t>(1 - playSide);
        if (!laned && !bufferUnwritten[backSide]) {
          std::fill(back, back + multiple * ChunkSamples, 0.0);
        }
        bufferUnwritten[backSide] = false;
        if (!trackArr.empty()) {
          // The conductor fires its tempo events and records the signals of
          // this buffer; it renders nothing.
          trackArr[0]->OnSampleDataWithSignal(back, 0, frames,
                                              signalArr[static_cast<std::size_t>(signalPtr)].get());
        }
        processTrack = 1;
        processOffset = 0;
        step = Step::Tracks;
      }
      startProcessTimer();
      break;

    case Step::Tracks:
      if (!output) {
        const std::int64_t entry = time.NowMSec();
        const auto n = static_cast<std::int64_t>(trackArr.size());
        do {
          if (processTrack >= n) {
            if (laned) mixTracks(back);
            step = Step::Done;
            break;
          }
          MTrack* track = trackArr[static_cast<std::size_t>(processTrack)];
          if (laned) {
            MLanes& own = lanes[static_cast<std::size_t>(processTrack)];
            if (processOffset == 0) own.Clear();
            track->Render(own, processOffset, processOffset + slice);
          } else {
            track->OnSampleData(back, processOffset, processOffset + slice);
          }
          processOffset += slice;
          if (processOffset >= frames) {
            const std::int64_t finished = processTrack;
            processTrack += 1;
            processOffset = 0;
            if (status == State::Buffering) {
              dispatcher.DispatchEvent(NewMMLEventWithOptions(
                  "buffering", false, false, 0, 0, (100 * finished + 200) / (n + 1)));
            }
          }
        } while (time.NowMSec() - entry < ProcessBudgetMs);
      }
      startProcessTimer();
      break;

    case Step::Done:
      step = Step::Ready;
      if (status == State::Buffering) resumeFromBuffering();
      break;

    case Step::Idle:
    case Step::Ready:
      // The chain stops here.
      break;
  }
}

// Output starts (or restarts) on the freshly rendered back buffer.
void MSequencer::resumeFromBuffering() {
  status = State::Playing;
  playSide = 1 - playSide;
  playSize = 0;
  step = Step::Clear;
  processOffset = 0;
  startProcessTimer();
  soundChannel = sound.Play();
  startTime = time.NowMSec();
}

void MSequencer::onSampleData() {
  Guard guard(mutex);
  output = true;
  if (playSize >= multiple) {
    if (step != Step::Ready) {
      // The back buffer is late.
      output = false;
      reqBuffering();
      return;
    }
    playSide = 1 - playSide;
    playSize = 0;
    step = Step::Clear;
    processOffset = 0;
    startProcessTimer();
    if (status == State::Last) {
      output = false;
      return;
    }
    if (status == State::Playing && !trackArr.empty() && trackArr[0]->IsEnd()) status = State::Last;
  }
  const std::int64_t index = playSize * ChunkSamples;
  if (trackRecfunc && laned) {
    const auto& side = parts[static_cast<std::size_t>(playSide)];
    for (std::size_t t = 1; t < side.size(); ++t) {
      trackRecfunc(static_cast<std::int64_t>(t), side[t].data(), index);
    }
  }
  if (recfunc) recfunc(buffer[static_cast<std::size_t>(playSide)].data(), index);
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
  status = State::Buffering;
  // The chain may have finished the back buffer before this request ran and
  // stopped at Step::Ready; nothing would restart output, so resume as the
  // done step does while buffering.
  if (step == Step::Ready) resumeFromBuffering();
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

// The sequencer: its buffers, the rendering steps and the hand-out of chunks.
#include "orvello/msequencer/MSequencer.h"

#include <algorithm>
#include <chrono>

#include "orvello/mchannel/MChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mmlevent/MMLEvent.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/msequencer/MTaskPool.h"
#include "orvello/msequencer/MTrackCost.h"
#include "orvello/msequencer/MTrackOrder.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
constexpr std::int64_t kDefaultMultiple = 32;
constexpr std::int64_t kDefaultSignalInterval = 96;
constexpr std::int64_t kMixBlock = 4096;  // samples
// Lanes for tracks rendered side by side: up to this much memory (the
// voices of a chord sounding at once add lanes).
constexpr std::uint64_t kLaneBudgetBytes = std::uint64_t{1} << 30;
// Slices a free track may render ahead of the mix: its sets of lanes.
constexpr std::int64_t kRingSlices = 4;
// With the threads left to the sequencer: beside the others a track takes
// about this much longer (shared caches, its lanes and their mix), and the
// pool about this long to start (threads, the first touch of their buffers
// and of the lanes).
constexpr double kSideBySideSlowdown = 1.2;
constexpr double kPoolStartMs = 15.0;
// The longest single wait for the pool before the budget is looked at again.
constexpr std::int64_t kWaitMs = 1;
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
  {
    Guard guard(mutex);
    endRound();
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
    // The pool's tasks first: free tracks may be rendering ahead.
    endRound();
    globalTick = 0;
    for (MTrack* track : trackArr) track->SeekTop();
    // Side by side only where the tracks' lanes fit in the memory allowed
    // (or where lanes are needed anyway); otherwise in place, one by one.
    // One worker more than the tracks mixes a slice while they render the
    // next.
    const std::size_t music = trackArr.empty() ? 0 : trackArr.size() - 1;
    const std::int64_t workers =
        std::min<std::int64_t>(threads, static_cast<std::int64_t>(music) + 1);
    bool parallel = music > 1 && workers > 1 && (!threadsChosen || sideBySidePays(workers));
    order.clear();
    if (parallel) {
      order = MTrackOrder::After(trackArr);
      makeLanes(true);
      parallel = ownLanes() || laneBytes() <= kLaneBudgetBytes;
    }
    if (parallel) {
      if (!pool || pool->Threads() != workers) pool = std::make_unique<MTaskPool>(workers);
    } else {
      order.clear();
      pool.reset();
      makeLanes(false);
    }
    laned = parallel || ownLanes();
    for (auto& side : parts) side.clear();
    if (laned && trackRecfunc) {
      for (auto& side : parts) {
        for (std::size_t i = 0; i < trackArr.size(); ++i) {
          side.emplace_back(static_cast<std::size_t>(i == 0 ? 0 : multiple * ChunkSamples));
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
  endRound();
  pool.reset();
  order.clear();
  lanes.clear();
  laned = false;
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

bool MSequencer::RendersSideBySide() {
  Guard guard(mutex);
  return pool != nullptr;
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

std::int64_t MSequencer::sliceFrames() const { return std::min(multiple * ChunkFrames, SliceFrames); }

std::int64_t MSequencer::bufferSlices() const {
  return (multiple * ChunkFrames + sliceFrames() - 1) / sliceFrames();
}

bool MSequencer::tied(std::size_t track) const {
  return track < tiedTracks.size() && tiedTracks[track];
}

void MSequencer::makeLanes(bool parallel) {
  tiedTracks.assign(trackArr.size(), false);
  for (std::size_t t = 0; t < order.size(); ++t) {
    if (!order[t].empty()) tiedTracks[t] = true;
    for (std::size_t before : order[t]) tiedTracks[before] = true;
  }
  lanes.clear();
  if (!parallel && !ownLanes()) return;
  const std::int64_t slices = bufferSlices();
  // A tied track renders a whole buffer before the tracks it is tied to go
  // on, so it keeps a whole buffer.
  lanes.resize(trackArr.size());
  for (std::size_t t = 1; t < lanes.size(); ++t) {
    const std::int64_t sets = parallel && !tied(t) ? std::min(kRingSlices, slices) : slices;
    for (std::int64_t k = 0; k < sets; ++k) lanes[t].emplace_back(sliceFrames());
  }
}

std::uint64_t MSequencer::laneBytes() const {
  std::uint64_t sets = 0;
  for (const auto& track : lanes) sets += track.size();
  return sets * static_cast<std::uint64_t>(sliceFrames()) * 2 * sizeof(double);
}

MLanes& MSequencer::lanesAt(std::size_t track, std::int64_t k) {
  auto& sets = lanes[track];
  return sets[static_cast<std::size_t>(k % static_cast<std::int64_t>(sets.size()))];
}

void MSequencer::mixRange(double* back, std::size_t side, std::int64_t firstSlice,
                          std::int64_t from, std::int64_t to) {
  // Parts exist when Play found a track recorder. Workers ask them, not the
  // recorder, which its owner may clear while they finish.
  auto* sideParts = parts[side].empty() ? nullptr : &parts[side];
  const std::int64_t slice = sliceFrames();
  // In blocks that stay in the cache while every track adds its part; the
  // lanes are zeroed behind the mix, ready for the slice they take next
  // (measured: faster than each track zeroing its lanes before it renders).
  for (std::int64_t a = from; a < to; a += kMixBlock) {
    const std::int64_t b = std::min(a + kMixBlock, to);
    std::fill(back + a, back + b, 0.0);
    for (std::size_t t = 1; t < lanes.size(); ++t) {
      MLanes& own = lanesAt(t, firstSlice + a / 2 / slice);
      if (mixNow[t]) own.AddInto(back, a, b);
      if (sideParts != nullptr) own.SumInto((*sideParts)[t].data(), a, b);
      own.Zero(a, b);
    }
  }
}

void MSequencer::SetThreads(std::int64_t n) {
  Guard guard(mutex);
  threadsChosen = n <= 0;
  threads = threadsChosen ? MTaskPool::AvailableCores() : n;
}

bool MSequencer::sideBySidePays(std::int64_t workers) const {
  double total = 0.0;
  double heaviest = 0.0;
  double ticks = 0.0;
  for (std::size_t t = 1; t < trackArr.size(); ++t) {
    const double work = MTrackCost::VoiceTicks(*trackArr[t]);
    total += work;
    heaviest = std::max(heaviest, work);
    ticks = std::max(ticks, MTrackCost::Ticks(*trackArr[t]));
  }
  if (total <= 0.0 || ticks <= 0.0) return false;
  // Milliseconds of one core per weighted voice-tick, at the piece's mean
  // tempo.
  const double msPerTick = static_cast<double>(trackArr[0]->TotalMSec()) / ticks;
  const double cost = msPerTick / 1000.0 * MTrackCost::kPlainVoiceMsPerSecond;
  const double serial = total * cost;
  const double side =
      std::max(heaviest, total / static_cast<double>(workers)) * cost * kSideBySideSlowdown +
      kPoolStartMs;
  return side < serial;
}

void MSequencer::endRound() {
  if (pool) pool->Cancel();
  roundStarted = false;
  openedBuffers = 0;
  const std::size_t n = trackArr.size();
  // Task numbers kept per slice: back to the slice before a track's, the
  // last slice of the buffer of a track it follows, the mix a set of lanes
  // waits for (at most a buffer back).
  const auto kept = static_cast<std::size_t>(2 * bufferSlices() + kRingSlices);
  addedSlices.assign(n, 0);
  renderTasks.assign(n, std::vector<std::uint64_t>(kept, 0));
  mixTasks.assign(kept, 0);
  joinTask = 0;
}

void MSequencer::openBuffer(double* back) {
  const std::size_t n = trackArr.size();
  const std::int64_t slice = sliceFrames();
  const std::int64_t slices = bufferSlices();
  const std::int64_t samples = multiple * ChunkSamples;
  const std::int64_t first = openedBuffers * slices;  // this buffer's first slice
  const auto side = static_cast<std::size_t>(1 - playSide);
  const std::size_t kept = mixTasks.size();
  const auto renderTask = [&](std::size_t t, std::int64_t k) -> std::uint64_t& {
    return renderTasks[t][static_cast<std::size_t>(k) % kept];
  };
  const auto mixTask = [&](std::int64_t k) -> std::uint64_t& {
    return mixTasks[static_cast<std::size_t>(k) % kept];
  };
  const std::uint64_t previousJoin = joinTask;
  // Slice k of track t, in the slices the serial path renders (a voice's
  // output depends on where its render calls split).
  const auto addRender = [&](std::size_t t) {
    const std::int64_t k = addedSlices[t]++;
    MTaskPool::Task render;
    MTrack* track = trackArr[t];
    MLanes* own = &lanesAt(t, k);
    const std::int64_t offset = k % slices * slice;
    render.run = [track, own, offset, slice] {
      own->Restart(offset);
      track->Render(*own, offset, offset + slice);
    };
    if (k > 0) {
      // On the thread of the slice before, where the track's state is.
      render.after.push_back(renderTask(t, k - 1));
      render.stay = true;
    }
    // A set of lanes is free once the mix has taken the slice it held.
    const auto sets = static_cast<std::int64_t>(lanes[t].size());
    if (k >= sets) render.after.push_back(mixTask(k - sets));
    if (k % slices == 0 && tied(t)) {
      // A tied track renders its buffer after the tracks it follows have
      // rendered theirs, and after the whole buffer before (where the
      // tracks that follow it had their turn).
      for (std::size_t before : order[t]) render.after.push_back(renderTask(before, k + slices - 1));
      if (openedBuffers > 0) render.after.push_back(previousJoin);
    }
    renderTask(t, k) = pool->Add(std::move(render));
  };
  // The tied tracks first, whole buffers in track order; then slice by
  // slice the other tracks and the mix of the slice, which goes as soon as
  // every track has it, while the slice is still in the cache.
  for (std::size_t t = 1; t < n; ++t) {
    if (!tied(t)) continue;
    while (addedSlices[t] < first + slices) addRender(t);
  }
  MTaskPool::Task join;
  for (std::int64_t s = 0; s < slices; ++s) {
    for (std::size_t t = 1; t < n; ++t) {
      while (addedSlices[t] <= first + s) addRender(t);
    }
    MTaskPool::Task mix;
    const std::int64_t from = s * slice * 2;
    const std::int64_t to = std::min(from + slice * 2, samples);
    mix.run = [this, back, side, first, from, to] { mixRange(back, side, first, from, to); };
    for (std::size_t t = 1; t < n; ++t) mix.after.push_back(renderTask(t, first + s));
    mixTask(first + s) = pool->Add(std::move(mix));
    join.after.push_back(mixTask(first + s));
  }
  join.run = [] {};
  joinTask = pool->Add(std::move(join));
  // The free tracks run on into the next buffer as far as their lanes
  // allow, while this one is mixed and handed out: they share nothing with
  // the conductor, which renders the next buffer's signals meanwhile.
  for (std::size_t t = 1; t < n; ++t) {
    if (tied(t)) continue;
    const auto sets = static_cast<std::int64_t>(lanes[t].size());
    while (addedSlices[t] < first + slices + sets) addRender(t);
  }
  ++openedBuffers;
  roundStarted = true;
}

void MSequencer::renderInParallel(double* back) {
  if (!roundStarted) openBuffer(back);
  if (!time.isVirtual) {
    // Real time: the thread goes back to the timers after the budget.
    const std::int64_t entry = time.NowMSec();
    while (!pool->WaitFor(joinTask, std::chrono::milliseconds(kWaitMs))) {
      if (time.NowMSec() - entry >= ProcessBudgetMs) return;
    }
    awaitRound();
  }
  // Virtual time stands still while the graph runs: the buffer is complete
  // at this instant, as the serial path renders it in one call, and the
  // graph is awaited where its result is first used (the swap, the next
  // buffer), so that the chunks of the front buffer go out meanwhile.
  const auto n = static_cast<std::int64_t>(trackArr.size());
  processTrack = n;
  processOffset = 0;
  for (std::int64_t finished = 1; finished < n; ++finished) trackRendered(finished);
  step = Step::Done;
}

void MSequencer::trackRendered(std::int64_t track) {
  if (status != State::Buffering) return;
  const auto n = static_cast<std::int64_t>(trackArr.size());
  dispatcher.DispatchEvent(
      NewMMLEventWithOptions("buffering", false, false, 0, 0, (100 * track + 200) / (n + 1)));
}

void MSequencer::awaitRound() {
  if (!roundStarted) return;
  while (!pool->WaitFor(joinTask, std::chrono::milliseconds(kWaitMs))) {
  }
  roundStarted = false;
  pool->Rethrow();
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
  const std::int64_t slice = sliceFrames();

  switch (step) {
    case Step::Clear:
      if (!output) {
        awaitRound();
        // With lanes the mix writes every sample of the back buffer.
        const auto backSide = static_cast<std::size_t>(1 - playSide);
        if (!laned && !bufferUnwritten[backSide]) {
          std::fill(back, back + multiple * ChunkSamples, 0.0);
        }
        bufferUnwritten[backSide] = false;
        mixNow.assign(trackArr.size(), false);
        for (std::size_t t = 1; t < trackArr.size(); ++t) mixNow[t] = mixed(t);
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
      if (!output && pool) {
        renderInParallel(back);
      } else if (!output) {
        const std::int64_t entry = time.NowMSec();
        const auto n = static_cast<std::int64_t>(trackArr.size());
        do {
          if (processTrack >= n) {
            if (laned) {
              mixRange(back, static_cast<std::size_t>(1 - playSide), 0, 0, multiple * ChunkSamples);
            }
            step = Step::Done;
            break;
          }
          MTrack* track = trackArr[static_cast<std::size_t>(processTrack)];
          if (laned) {
            MLanes& own = lanesAt(static_cast<std::size_t>(processTrack), processOffset / slice);
            own.Restart(processOffset);
            track->Render(own, processOffset, processOffset + slice);
          } else {
            track->OnSampleData(back, processOffset, processOffset + slice);
          }
          processOffset += slice;
          if (processOffset >= frames) {
            const std::int64_t finished = processTrack;
            processTrack += 1;
            processOffset = 0;
            trackRendered(finished);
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
  awaitRound();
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
    awaitRound();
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

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvello/mzerobuffer/MZeroBuffer.h"

#include "orvello/mmlevent/MMLEventDispatcher.h"
#include "orvello/msignal/MSignal.h"
#include "orvello/mtime/MTime.h"
#include "sound/Sound.h"

namespace orvello {

class MTrack;

// Renders the tracks into a double buffer and hands the front buffer out,
// chunk by chunk, to the record function. A chain of short timer calls
// renders the back buffer; when it is late the sequencer buffers.
class MSequencer {
 public:
  using RecordFunction = std::function<void(double* samples, std::int64_t index)>;

  // States.
  static constexpr std::int64_t SeqStopped = 1;
  static constexpr std::int64_t SeqPaused = 2;
  static constexpr std::int64_t SeqBuffering = 3;
  static constexpr std::int64_t SeqPlaying = 4;
  static constexpr std::int64_t SeqLast = 5;

  // Steps of the back-buffer rendering.
  static constexpr std::int64_t StepIdle = 6;
  static constexpr std::int64_t StepClear = 7;
  static constexpr std::int64_t StepTracks = 8;
  static constexpr std::int64_t StepDone = 9;
  static constexpr std::int64_t StepReady = 10;

  static constexpr std::int64_t ChunkFrames = 8192;
  static constexpr std::int64_t ChunkSamples = ChunkFrames * 2;  // interleaved stereo
  static constexpr std::int64_t SliceFrames = 32768;
  static constexpr std::int64_t ProcessDelayMs = 2;
  static constexpr std::int64_t BufferingDelayMs = 0;
  static constexpr std::int64_t ProcessBudgetMs = 6;
  static constexpr std::int64_t SignalLists = 3;

  MSequencer(std::int64_t multiple, MTime time);
  ~MSequencer();
  MSequencer(const MSequencer&) = delete;
  MSequencer& operator=(const MSequencer&) = delete;

  void Play();
  void Stop();
  void Pause();
  bool IsPaused();
  void DisconnectAll();
  void Connect(MTrack* track);
  void SetWaveRecorder(RecordFunction f);
  void SampleData();
  std::int64_t TotalMSec();
  std::int64_t NowMSec();
  void CreatePipes(std::int64_t n);
  void CreateSyncSources(std::int64_t n);

  void AddEventListener(const std::string& type, MMLEventDispatcher::Listener listener);
  void DispatchEvent(const MMLEvent& event);

  // Replaces the timing facility. Only while nothing is scheduled (before the
  // first Play): the front end's --fast mode installs virtual time here.
  void SetTime(MTime t);

  // Entries of the timer callbacks and the front end; public for tests.
  void processAll();
  void onSampleData();
  void onBufferingReq();

  std::function<void(std::uint64_t tick, std::int64_t eventId)> OnSignal;
  sound::Sound sound;
  sound::SoundChannel* soundChannel = nullptr;
  std::array<MZeroBuffer<double>, 2> buffer;
  std::int64_t playSide = 1;
  std::int64_t playSize = 0;
  std::int64_t step = StepIdle;
  std::int64_t processTrack = 0;
  std::int64_t processOffset = 0;
  bool output = false;
  std::vector<MTrack*> trackArr;  // not owned: the compiler owns the tracks
  std::vector<std::unique_ptr<MSignal>> signalArr;
  std::int64_t signalPtr = 0;
  std::uint64_t globalTick = 0;
  std::int64_t status = SeqStopped;
  std::int64_t signalInterval = 96;
  std::int64_t multiple = 32;
  std::int64_t startTime = 0;
  std::int64_t pausedPos = 0;
  std::int64_t debugDate = 0;
  MMLEventDispatcher dispatcher;
  RecordFunction recfunc;

  // Held for the whole of every entry. Re-entrant because the record
  // function runs inside onSampleData and may call Stop.
  std::recursive_mutex mutex;

 private:
  void processStart();
  void startProcessTimer();
  void reqBuffering();
  void resumeFromBuffering();
  void onSignal(std::uint64_t tick, std::int64_t eventId);

  // The way in for the timer callbacks, which hold it weakly. The destructor
  // clears the pointer under its lock: that waits for a callback in
  // progress, and a callback still queued on a shared clock when the
  // sequencer is gone finds it cleared and does nothing.
  struct Gate {
    std::recursive_mutex mutex;
    MSequencer* sequencer = nullptr;
  };
  // Runs entry on the sequencer if it is still there.
  static void enter(const std::weak_ptr<Gate>& gate, void (MSequencer::*entry)());

  MTime time;
  std::shared_ptr<Gate> gate;
};

std::unique_ptr<MSequencer> NewMSequencer();
std::unique_ptr<MSequencer> NewMSequencerWithMultiple(std::int64_t multiple);
std::unique_ptr<MSequencer> NewMSequencerWithTime(std::int64_t multiple, MTime time);

}  // namespace orvello

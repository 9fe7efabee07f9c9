// The sequencer: renders the tracks into buffers and hands out chunks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvello/ichannel/MLanes.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"

#include "orvello/mmlevent/MMLEventDispatcher.h"
#include "orvello/msignal/MSignal.h"
#include "orvello/mtime/MTime.h"
#include "sound/Sound.h"

namespace orvello {

class MTaskPool;
class MTrack;

// Renders the tracks into a double buffer and hands the front buffer out,
// chunk by chunk, to the record function. A chain of short timer calls
// renders the back buffer; when it is late the sequencer buffers.
class MSequencer {
 public:
  using RecordFunction = std::function<void(double* samples, std::int64_t index)>;
  // A chunk of one music track's part alone: its samples and the index of the
  // chunk's first value, as for the record function.
  using TrackRecordFunction =
      std::function<void(std::int64_t track, const double* samples, std::int64_t index)>;

  // Play state. The numbers are those the states have always had.
  enum class State : std::int64_t { Stopped = 1, Paused = 2, Buffering = 3, Playing = 4, Last = 5 };
  // Steps of the back-buffer rendering.
  enum class Step : std::int64_t { Idle = 6, Clear = 7, Tracks = 8, Done = 9, Ready = 10 };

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
  // Which tracks the mix holds: entry i for track i (entry 0, the conductor,
  // is ignored); tracks past the end are mixed when rest is set. Every track
  // still renders, as pipes, sync and the random draws of later tracks
  // depend on it. Set it before Play (a "compileComplete" listener may).
  void SetMixed(std::vector<bool> mixed, bool rest = true);
  // Called for every chunk with each music track's part (tracks 1 .. n, in
  // order), just before the record function gets the mix of that chunk. Set
  // it before Play.
  void SetTrackRecorder(TrackRecordFunction f);
  // Music tracks connected (the conductor not counted).
  std::int64_t MusicTracks();
  // Threads that render the music tracks side by side (1, the default: one
  // after another on the sequencer's own thread). At most 0: the cores the
  // process may use, for pieces whose tracks are estimated to render sooner
  // side by side (one track of most of the work, or a short light piece,
  // renders faster alone). The bytes are the same for any number. Set it
  // before Play.
  void SetThreads(std::int64_t n);
  // Whether Play chose to render the tracks side by side.
  bool RendersSideBySide();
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
  // A buffer not yet written since it was made holds zeros (fresh zero
  // pages): its first clear is skipped, so that a short piece never touches
  // the rest of it.
  std::array<bool, 2> bufferUnwritten{true, true};
  std::int64_t playSide = 1;
  std::int64_t playSize = 0;
  Step step = Step::Idle;
  std::int64_t processTrack = 0;
  std::int64_t processOffset = 0;
  bool output = false;
  std::vector<MTrack*> trackArr;  // not owned: the compiler owns the tracks
  std::vector<std::unique_ptr<MSignal>> signalArr;
  std::int64_t signalPtr = 0;
  std::uint64_t globalTick = 0;
  State status = State::Stopped;
  std::int64_t signalInterval = 96;
  std::int64_t multiple = 32;
  std::int64_t startTime = 0;
  std::int64_t pausedPos = 0;
  std::int64_t debugDate = 0;
  MMLEventDispatcher dispatcher;
  RecordFunction recfunc;
  TrackRecordFunction trackRecfunc;

  // Held for the whole of every entry. Re-entrant because the record
  // function runs inside onSampleData and may call Stop.
  std::recursive_mutex mutex;

 private:
  void processStart();
  void startProcessTimer();
  void reqBuffering();
  void resumeFromBuffering();
  void onSignal(std::uint64_t tick, std::int64_t eventId);
  // Each music track renders into lanes of its own (instead of adding into
  // the back buffer in place) when the mix leaves tracks out or the tracks'
  // parts are handed out. Chosen at Play.
  bool ownLanes() const;
  bool mixed(std::size_t track) const;
  // Adds the tracks' lanes into samples from .. to of the buffer back, of
  // side side, in track order, and writes the tracks' parts of that side
  // when they are handed out. The buffer's first slice is slice number
  // firstSlice of the render; the range lies inside one slice.
  void mixRange(double* back, std::size_t side, std::int64_t firstSlice, std::int64_t from,
                std::int64_t to);
  // The back buffer's music tracks, rendered by the pool: opens the buffer
  // and moves on to the done step once its mix has finished (real time:
  // waiting at most the processing budget per call; virtual time: at once,
  // the mix awaited where its result is first used).
  void renderInParallel(double* back);
  // Adds the tasks of the back buffer to the pool: the tracks' slices not
  // yet added, the mix of each slice, the join of the buffer; then the
  // first slices of the next buffer for the tracks that may run ahead.
  void openBuffer(double* back);
  // Cancels the pool's tasks, running or not, and starts the count afresh.
  void endRound();
  // Waits for the back buffer's mix and passes on what a task threw.
  void awaitRound();
  // While buffering, tells the listeners how far the back buffer is, with
  // music track number track rendered.
  void trackRendered(std::int64_t track);

  std::int64_t sliceFrames() const;
  std::int64_t bufferSlices() const;
  // The lanes that hold slice k of a track (slices counted from the start
  // of the render): each set of a track's lanes holds one slice, the sets
  // taking turns.
  MLanes& lanesAt(std::size_t track, std::int64_t k);
  // Makes the tracks' lanes for this render: a set per slice of the buffer,
  // or, for a track that renders side by side with none tied to it, a few
  // sets, which stay in the cache while the mix takes each slice behind it.
  void makeLanes(bool parallel);
  // The memory the lanes take for one voice per track.
  std::uint64_t laneBytes() const;
  // A track that shares a pipe, a sync source or the random draws.
  bool tied(std::size_t track) const;

  // Per track (entry 0, the conductor, unused), its sets of lanes.
  std::vector<std::vector<MLanes>> lanes;
  bool laned = false;
  std::vector<bool> mixedTracks;
  bool mixedRest = true;
  std::vector<bool> mixNow;  // per track, taken at the start of each buffer
  std::int64_t threads = 1;
  bool threadsChosen = false;  // the sequencer chose the threads, and chooses whether to use them
  // Whether workers threads are estimated to render the tracks sooner than
  // one thread, from the tracks' notes (MTrackCost).
  bool sideBySidePays(std::int64_t workers) const;
  std::vector<std::vector<std::size_t>> order;  // per track, the tracks it follows
  std::vector<bool> tiedTracks;                 // per track, made with the lanes
  // The back buffer's tasks are in the pool and its join not yet awaited.
  bool roundStarted = false;
  // With the pool: buffers opened since Play, per track the slices whose
  // render was added, and the numbers of the latest tasks (per track and
  // slice, per slice, and the latest buffer's join) by slice in turn.
  std::int64_t openedBuffers = 0;
  std::vector<std::int64_t> addedSlices;
  std::vector<std::vector<std::uint64_t>> renderTasks;
  std::vector<std::uint64_t> mixTasks;
  std::uint64_t joinTask = 0;
  // Per side and track, each track's part of that side's buffer.
  std::array<std::vector<MZeroBuffer<double>>, 2> parts;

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
  // Made at Play when the tracks render side by side; last, so that it goes
  // first.
  std::unique_ptr<MTaskPool> pool;
};

std::unique_ptr<MSequencer> NewMSequencer();
std::unique_ptr<MSequencer> NewMSequencerWithMultiple(std::int64_t multiple);
std::unique_ptr<MSequencer> NewMSequencerWithTime(std::int64_t multiple, MTime time);

}  // namespace orvello

// Renders a compiled piece: everything one render changes, and the frames it is asked for next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/ichannel/MLanes.h"
#include "orvello/mchannel/MChannel.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/msequencer/MTaskPool.h"
#include "orvello/mtrack/MTrackPlayer.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"
#include "orvello/piece/Piece.h"

namespace orvello {

// Renders a compiled piece, frame after frame, for a caller that pulls:
// Render gives the next frames. A renderer owns everything one render
// changes: the tracks' channels (made from the piece's definitions and
// polyphony), the pipes and sync sources, the work buffers, the lanes, the
// thread pool, its own random stream (started where every render's starts)
// and the position. The piece is only read, so that any number of
// renderers, of one piece or of several, may run at once on any threads;
// each renderer is used by one thread at a time.
//
// The frames come out of buffers of Options::bufferFrames. Each music track
// renders a buffer in slices of up to kSliceFrames, in track order, into the
// buffer's pipes and sync sources; a voice's output depends on where its
// render calls split, and a pipe holds what its writers left in the buffer,
// so these lengths are part of what the piece sounds like. Tracks that share
// a pipe, a sync source or the random draws render their buffers one after
// another in track order; the others may render side by side on the pool,
// each into lanes of its own, mixed slice by slice in track order: the sums,
// and so the frames, are the same for any number of threads.
class Renderer {
 public:
  static constexpr std::int64_t kChunkFrames = 8192;
  static constexpr std::int64_t kBufferFrames = 32 * kChunkFrames;
  static constexpr std::int64_t kSliceFrames = 32768;
  // The most voices a render makes, every track's added up (a monophonic
  // track has one): a voice takes about kVoiceBytes (measured: its channel,
  // envelopes, filter and the oscillators it plays), so that a piece of a
  // million voices would take gigabytes. Callers refuse a piece of more
  // (PcmStream::Refusal).
  static constexpr std::int64_t kMaxVoices = 65536;
  static constexpr std::int64_t kVoiceBytes = 13 << 10;
  static std::int64_t Voices(const Piece& piece);

  struct Options {
    // Threads that render the music tracks side by side; 1 renders them one
    // after another on the calling thread; 0 or less: the cores the process
    // may use, for a piece whose tracks are estimated to render sooner side
    // by side (not one where a track holds most of the work, nor a short
    // light one). The frames are the same for any number.
    std::int64_t threads = 1;
    // Which tracks the mix holds: entry i for track i (entry 0, the
    // conductor, is ignored); tracks past the end are mixed, so that an
    // empty list mixes them all. Every track still renders, as pipes, sync
    // and the random draws of later tracks depend on it.
    std::vector<bool> mixed;
    // Give each music track's part alone (Render's parts), for stems.
    bool trackParts = false;
    // Render on the pool (at least one worker) ahead of the caller, a buffer
    // beyond the one being read: for a caller that takes frames at a real
    // time pace (playback), which then finds them ready.
    bool renderAhead = false;
    // Frames of a buffer: a whole number of 8192-frame chunks. Smaller
    // buffers render less ahead (a fuzz target's), but pipes and tracks'
    // slices then differ from the program's.
    std::int64_t bufferFrames = kBufferFrames;
    // A piece with a loop (PieceLoop): the passes of it played (0 or less:
    // for ever), then, over fadeFrames, a fade to silence while the music
    // goes on; without a fade each track's tail. A piece without a loop
    // plays as written.
    std::int64_t passes = 1;
    std::int64_t fadeFrames = 0;
  };

  Renderer(std::shared_ptr<const Piece> piece, const Options& options);
  explicit Renderer(std::shared_ptr<const Piece> piece);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Renders the next frames frames: the mix into mix (interleaved left,
  // right; full scale 1.0) and, with Options::trackParts, music track t's
  // part alone into parts[t - 1] (as long; a null entry is skipped). The
  // piece does not end: past its playing time the frames are its tails and
  // then silence (SessionPlan says how many frames the program takes).
  void Render(double* mix, std::int64_t frames, double* const* parts = nullptr);
  // Frames rendered so far.
  std::int64_t Position() const { return position; }
  // The playing time of a render of piece with options, in milliseconds as
  // Piece::totalMSec counts them (with a loop played for ever, the longest
  // there is).
  static std::int64_t TotalMSec(const Piece& piece, const Options& options);
  // Whether the tracks render side by side on the pool.
  bool RendersSideBySide() const { return pool != nullptr; }

 private:
  using Id = MTaskPool::Id;

  std::int64_t sliceFrames() const;
  std::int64_t bufferSlices() const;
  bool mixed(std::size_t track) const;
  // Each music track renders into lanes of its own (instead of adding into
  // the buffer in place) when the mix leaves tracks out or the parts are
  // given.
  bool ownLanes() const;
  // A track that shares a pipe, a sync source or the random draws.
  bool tied(std::size_t track) const { return tiedTracks[track]; }
  // Whether workers threads are estimated to render the tracks sooner than
  // one thread, from the tracks' notes (MTrackCost).
  bool sideBySidePays(std::int64_t workers) const;
  // The lanes that hold slice k of a track (slices counted from the start
  // of the render): each set holds one slice, the sets taking turns.
  MLanes& lanesAt(std::size_t track, std::int64_t k);
  // Makes the tracks' lanes: a set per slice of the buffer, or, for a track
  // that renders side by side with none tied to it, a few sets, which stay
  // in the cache while the mix takes each slice behind it.
  void makeLanes(bool parallel);
  // The memory the lanes take for one voice per track, and a buffer of
  // samples (one track's part of it).
  std::uint64_t laneBytes() const;
  std::uint64_t bufferBytes() const;

  // Adds the tracks' lanes into samples from .. to of side's buffer in
  // track order, and writes the tracks' parts there when they are given.
  // The buffer's first slice is slice firstSlice of the render; the range
  // lies inside one slice.
  void mixRange(std::size_t side, std::int64_t firstSlice, std::int64_t from, std::int64_t to);
  // On the calling thread: slice g of the render (counted from its start)
  // into sliceMix and sliceParts; the tied tracks' buffer first when the
  // slice is the first of one.
  void renderSlice(std::int64_t g);
  // On the pool: the tasks of the next buffer (openedBuffers), into its
  // side: the tracks' slices not yet added, the mix of each slice; then the
  // first slices of the buffer after for the tracks that may run ahead.
  void openBuffer();
  // Makes frame `at` of the render ready to read; returns how many frames
  // from it are.
  std::int64_t ready(std::int64_t at);
  // The fade's gain over frames from .. from + frames of the render, into
  // samples (interleaved).
  void fade(double* samples, std::int64_t from, std::int64_t frames) const;

  std::shared_ptr<const Piece> piece;
  Options options;
  std::int64_t bufferFrames;
  MOscDraws draws;
  MChannelContext context;
  // Per track (entry 0, the conductor, empty): its player and channel.
  std::vector<std::unique_ptr<MTrackPlayer>> players;
  // A scratch buffer of a slice per rendering thread.
  std::vector<MZeroBuffer<double>> work;
  // On the pool, the buffers the mix is made in, and per side the tracks'
  // parts.
  std::array<MZeroBuffer<double>, 2> sides;
  std::array<std::vector<MZeroBuffer<double>>, 2> parts;
  std::int64_t position = 0;
  // Where the fade starts, or -1 for none.
  std::int64_t fadeStart = -1;
  // The buffer whose tied tracks rendered on the calling thread, -1 for none.
  std::int64_t rendered = -1;

  // Per track (entry 0 unused), its sets of lanes, and whether the mix
  // holds it.
  std::vector<std::vector<MLanes>> lanes;
  // Without the pool the tracks render a slice at a time (the tied ones a
  // buffer), mixed into one slice of the mix: in place, or with lanes of
  // their own (ownLanes: solo, mute, stems) into one shared set of lanes,
  // mixed into the slice and into one slice of each part; so the memory
  // grows by a slice per track, not by buffers of lanes and parts.
  bool laned = false;
  MLanes shared{kSliceFrames};
  MZeroBuffer<double> sliceMix;
  std::vector<MZeroBuffer<double>> sliceParts;
  std::int64_t renderedSlice = -1;
  std::vector<bool> mixNow;
  std::vector<bool> tiedTracks;
  // With the pool: buffers opened, per track the slices whose render was
  // added, the numbers of the latest tasks per track and slice and per
  // slice (by slice in turn), and per side the mix task of each slice.
  std::int64_t openedBuffers = 0;
  std::vector<std::int64_t> addedSlices;
  std::vector<std::vector<Id>> renderTasks;
  std::vector<Id> mixTasks;
  std::array<std::vector<Id>, 2> sideMixTasks;
  std::uint64_t joinTask = 0;
  // Made when the tracks render side by side; last, so that it goes first.
  std::unique_ptr<MTaskPool> pool;
};

}  // namespace orvello

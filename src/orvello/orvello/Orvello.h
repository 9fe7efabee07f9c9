// The player facade over the compiler and its sequencer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mmlevent/MMLEventDispatcher.h"
#include "orvello/mtime/MTime.h"

namespace orvello {

// The player facade that the session and the tests drive: the compiler,
// plus a listener table of its own that passes on the compiler's
// notifications. Callers reach the engine through these members only.
class Orvello {
 public:
  // Resumes a paused piece, else Compile and Start.
  void Play(const std::string& text);
  // Compiles text and hands the tracks to the sequencer ("compileComplete"
  // is sent); nothing renders until Start.
  void Compile(const std::string& text);
  void Start();
  void Stop();
  void SampleData();
  void SetWaveRecorder(MML::WaveRecorder f);
  // Solo and mute: entry i says whether track i goes into the mix (entry 0,
  // the conductor, is ignored); tracks past the end follow rest. Left-out
  // tracks still render. Before Start (or Play: in a "compileComplete"
  // listener).
  void SetMixed(std::vector<bool> mixed, bool rest = true);
  // Stems: for every chunk, each music track's part alone, tracks 1 .. n in
  // order, just before the wave recorder gets the mix of the chunk. Before
  // Start (or Play: in a "compileComplete" listener).
  void SetTrackRecorder(std::function<void(std::int64_t track, const double* samples,
                                           std::int64_t index)> f);
  // Music tracks of the compiled piece (the conductor not counted).
  std::int64_t MusicTracks() const;
  // Threads that render the music tracks side by side; 0 or less: the cores
  // available to the process, where the tracks are estimated to render
  // sooner side by side. The samples are the same for any number; 1 renders
  // the tracks one after another. Before Start.
  void SetThreads(std::int64_t threads);
  // The sequencer's timing (virtual time for rendering off line). Before
  // Compile.
  void SetTime(MTime time);
  std::int64_t TotalMSec() const;
  std::int64_t VoiceCount() const;
  // Tracks of the compiled piece, the conductor included.
  std::int64_t TrackCount() const;
  std::string Warnings() const;
  // The warnings as records, in the order found, and how many more were
  // found past the records kept.
  const std::vector<MWarning::Record>& WarningRecords() const;
  std::int64_t WarningsNotStored() const;
  // The notes of each track of the compiled piece (index: track number).
  std::vector<std::vector<MML::NoteSpan>> Notes() const;
  // Each music track's length as written, in ticks (index: track number;
  // entry 0, the conductor, is 0), and the times of the piece's ticks.
  const std::vector<std::int64_t>& WrittenTicks() const;
  MMLTempoMap TempoMap() const;
  // The "#TITLE", "#ARTIST", "#COMMENT" and "#CODING" tags.
  std::string MetaTitle() const;
  std::string MetaArtist() const;
  std::string MetaComment() const;
  std::string MetaCoding() const;

  void AddEventListener(const std::string& type, MMLEventDispatcher::Listener listener);
  // The sound output's flag: set while the sequencer is delivering blocks.
  static bool OutputActive();

  std::unique_ptr<MML> mml;
  std::unique_ptr<MMLEventDispatcher> dispatcher;
};

std::unique_ptr<Orvello> NewOrvello();
// A player whose sequencer has the given multiple and time facility from the start.
std::unique_ptr<Orvello> NewOrvelloWithSequencer(std::int64_t multiple, MTime time);

}  // namespace orvello

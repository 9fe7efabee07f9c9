// One track of a piece: its event list and its recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvello/mevent/MEvent.h"

namespace orvello {

// One voice line of a piece: an event list ordered by absolute tick and the
// recording position the compiler writes at. Track 0 of a piece is the
// conductor: it holds the tempo map and ends the piece. Once the piece is
// compiled a track is only read (MTrackPlayer plays it on a channel).
class MTrack {
 public:
  static constexpr double kDefaultTempo = 120.0;
  static constexpr double kDefaultGate = 15.0 / 16.0;
  // The conductor's tail after the music, which a piece's playing time
  // counts for the releases to ring out.
  static constexpr std::int64_t kConductorTailMSec = 3000;
  // Conduct copies every tempo change into every music track; past this many
  // copies the later tempo changes are dropped (a hostile text of many tempo
  // changes over many tracks would otherwise multiply into billions).
  static constexpr std::uint64_t kMaxTempoCopies = std::uint64_t{1} << 22;
  // A tempo change that lands within this many events of the end of an
  // ordered list is filed at once; one further back waits in a batch (see
  // FileTempos), so that tempo changes arriving at falling ticks do not each
  // shift the whole tail of a long list.
  static constexpr std::size_t kTempoNearEnd = 32;

  // Samples of one tick at bpm: 44100 / (bpm * 96 / 60), in that order of
  // operations.
  static double SamplesPerTick(double bpm);

  MTrack();
  MTrack(const MTrack&) = delete;
  MTrack& operator=(const MTrack&) = delete;

  // --- Recording ---------------------------------------------------------
  // Records one event of status with its operands at the recording position
  // (an operation of the channel table, or one of the track's own: its end,
  // a loop's marker and end).
  void Record(MEventStatus status, std::int64_t data0 = 0, std::int64_t data1 = 0);
  void RecNoteWithKeyOnOff(std::int64_t noteNo, std::int64_t len, std::int64_t velocity, bool keyOn,
                           bool keyOff);
  void RecRest(std::int64_t len);
  void RecRestMSec(std::int64_t msec);
  void RecGate(double gate);
  void RecGate2(std::int64_t n);
  void RecTempo(std::uint64_t tick, double tempo);
  // env 1 records codes 8/9/10, any other value codes 24/25/26. A point whose
  // level is missing from levels gets level 0.
  void RecEnvelope(std::int64_t env, std::int64_t attack, const std::vector<std::int64_t>& times,
                   const std::vector<std::int64_t>& levels, std::int64_t release);
  void RecLFO(std::int64_t depth, std::int64_t width, std::int64_t form, std::int64_t subForm,
              std::int64_t delay, std::int64_t time, std::int64_t target);
  void RecLPF(std::int64_t swt, std::int64_t amt, std::int64_t frq, std::int64_t res);
  void RecHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd, std::int64_t amd,
                std::int64_t pms, std::int64_t ams);

  void RecChordStart();
  void RecChordEnd();
  void SeekChordStart();
  // Files a close event at the given tick (tempo placement rule).
  void RecGlobalTick(std::uint64_t tick);

  // On the conductor (tracks[0]): copies every tempo change into the music
  // tracks, closes and ends the conductor and computes totalMSec. What a
  // limit dropped is said in a line added to log.
  void Conduct(const std::vector<MTrack*>& tracks, std::vector<std::string>& log);
  void Conduct(const std::vector<std::unique_ptr<MTrack>>& tracks, std::vector<std::string>& log);

  // Whether the track sets a voice limit (it is then polyphonic under
  // #USING POLY).
  bool FindPoly() const;
  std::int64_t NumEvents() const {
    return static_cast<std::int64_t>(events.size() + waitingTempos.size());
  }
  std::int64_t TotalMSec() const { return totalMSec; }

  // Event making and filing, used by the recording operations.
  MEvent makeEvent();
  void pushEvent(const MEvent& e);
  void Seek(std::int64_t n);
  // Chord filing: after every event of the same or an earlier tick.
  void insertEvent(MEvent e);
  // Tempo filing: after earlier tempo events of the tick, before all others.
  void recGlobal(std::uint64_t tick, MEvent e);
  // Files the batched tempo changes into events, each where recGlobal would
  // have put it at its own call. Every operation of the track does this
  // before it touches the list; only code that reads or changes events
  // directly right after RecTempo must call it first.
  void FileTempos();

  double gate = 0.0;
  std::int64_t gate2 = 0;
  // Tempo changes filed far back in a long list may still wait outside it
  // (FileTempos); NumEvents counts them.
  std::vector<MEvent> events;
  std::int64_t delta = 0;
  std::uint64_t globalTick = 0;
  std::int64_t totalMSec = 0;
  std::uint64_t chordBegin = 0;
  std::uint64_t chordEnd = 0;
  bool chordMode = false;

 private:
  // Filing keeps a summary of the list so that chord notes and tempo changes
  // near its end need not walk it from the start. Events are filed through
  // the operations above; a list whose length changed behind the track's back
  // is summarised afresh.
  void syncTail();
  void appendEvent(MEvent e);
  // Files e at tick before index i; before = absolute tick ahead of index i.
  void fileAt(std::size_t i, std::uint64_t before, std::uint64_t tick, MEvent e);
  // Files a tempo change at e.tick unless that lies further back than
  // kTempoNearEnd events in an ordered list (then false).
  bool fileTempoAtOnce(const MEvent& e);
  // Tempo events of ascending ticks (each filed at its tick field), merged
  // in one pass with the placement of successive recGlobal calls.
  void mergeTempos(const std::vector<MEvent>& tempos);

  std::size_t tailCount = 0;   // events summarised
  std::uint64_t tailTick = 0;  // absolute tick of the last summarised event
  bool ascending = true;       // absolute ticks never decrease along the list
  std::vector<MEvent> waitingTempos;  // RecTempo events not yet filed, in call order
};

std::unique_ptr<MTrack> NewMTrack();

}  // namespace orvello
